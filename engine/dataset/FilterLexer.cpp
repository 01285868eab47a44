/*
 * Reads a filter text one token at a time. The constructor reads the first token, and each Next
 * skips blanks and replaces Current with the following token. Operators are matched directly;
 * quotes, brackets and digits hand over to ReadString, ReadBracketedName and ReadNumber, which
 * move FPos past the token. Every error throws EFilterExprError through Fail.
 */
#include "engine/dataset/FilterLexer.h"

#include <cstring>

namespace {

bool IsNameStart(unsigned char c) {
  // Bytes from 0x80 up count as letters; callers pass unsigned char so these are not negative.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
  // Only these four are blanks; any other control character is an invalid character.
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string AtPosition(const std::string& what, int position) {
  return what + " at position " + std::to_string(position);
}

TFilterLexer::TFilterLexer(std::string_view text) : FText(text) {
  Next();
}

void TFilterLexer::Fail(const std::string& what, size_t pos) const {
  // pos is 0-based; the message and exception carry pos + 1, so an error at the first character is
  // at position 1.
  int position = static_cast<int>(pos) + 1;
  throw EFilterExprError(AtPosition(what, position), position);
}

bool TFilterLexer::IsKeyword(const char* keyword) const {
  if (FToken.Kind != TFilterTok::Name || FToken.Bracketed) return false;
  if (FToken.Text.size() != std::strlen(keyword)) return false;
  for (size_t i = 0; i < FToken.Text.size(); ++i) {
    char c = FToken.Text[i];
    // Only the token is folded to upper case, so the keyword must be given in upper case; a
    // bracketed [AND] is never one.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != keyword[i]) return false;
  }
  return true;
}

void TFilterLexer::Next() {
  while (FPos < FText.size() && IsBlank(FText[FPos])) ++FPos;
  FToken = TFilterToken{};
  FToken.Position = static_cast<int>(FPos) + 1;
  // At the end of the text the token stays End, positioned one past the last character.
  if (FPos >= FText.size()) return;

  const char c = FText[FPos];
  const char next = FPos + 1 < FText.size() ? FText[FPos + 1] : '\0';
  auto single = [this](TFilterTok kind, size_t length) {
    FToken.Kind = kind;
    FToken.Text = std::string(FText.substr(FPos, length));
    FPos += length;
  };
  switch (c) {
    case '=':
      return single(TFilterTok::Eq, 1);
    case '<':
      // Two-character operators are tested before their one-character prefix: "<>" and "<=" before
      // "<".
      if (next == '>') return single(TFilterTok::Ne, 2);
      if (next == '=') return single(TFilterTok::Le, 2);
      return single(TFilterTok::Lt, 1);
    case '>':
      if (next == '=') return single(TFilterTok::Ge, 2);
      return single(TFilterTok::Gt, 1);
    case '(':
      return single(TFilterTok::LParen, 1);
    case ')':
      return single(TFilterTok::RParen, 1);
    case ',':
      return single(TFilterTok::Comma, 1);
    case '+':
      return single(TFilterTok::Plus, 1);
    case '-':
      return single(TFilterTok::Minus, 1);
    case '*':
      return single(TFilterTok::Star, 1);
    case '/':
      return single(TFilterTok::Slash, 1);
    case '\'':
      return ReadString();
    case '[':
      return ReadBracketedName();
    default:
      break;
  }
  // A leading '.' starts a number only when a digit follows, as in ".5".
  if (IsDigit(c) || (c == '.' && IsDigit(next))) return ReadNumber();
  if (IsNameStart(static_cast<unsigned char>(c))) {
    size_t start = FPos;
    while (FPos < FText.size() && IsNameChar(static_cast<unsigned char>(FText[FPos]))) ++FPos;
    FToken.Kind = TFilterTok::Name;
    FToken.Text = std::string(FText.substr(start, FPos - start));
    return;
  }
  Fail("Invalid character", FPos);
}

void TFilterLexer::ReadNumber() {
  size_t start = FPos;
  bool integer = true;
  while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
  if (FPos < FText.size() && FText[FPos] == '.') {
    integer = false;
    ++FPos;
    while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
  }
  if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
    size_t e = FPos + 1;
    if (e < FText.size() && (FText[e] == '+' || FText[e] == '-')) ++e;
    // An exponent needs a digit after its optional sign: "1e" and "1e+" fail at the number's first
    // character, while "1e+5" is read as a non-integer.
    if (e >= FText.size() || !IsDigit(FText[e])) Fail("Invalid number", start);
    integer = false;
    FPos = e;
    while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
  }
  // "12abc" or "1.2.3" is a mistyped number, not a number followed by something else.
  if (FPos < FText.size() &&
      (IsNameChar(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '.'))
    Fail("Invalid number", start);
  FToken.Kind = TFilterTok::Number;
  FToken.Text = std::string(FText.substr(start, FPos - start));
  FToken.IsInteger = integer;
}

void TFilterLexer::ReadString() {
  size_t start = FPos++;
  std::string value;
  for (;;) {
    if (FPos >= FText.size()) Fail("Unterminated string constant", start);
    char c = FText[FPos++];
    if (c == '\'') {
      // Two quotes inside a string stand for one: 'it''s' reads as it's.
      if (FPos < FText.size() && FText[FPos] == '\'') {
        value += '\'';
        ++FPos;
        continue;
      }
      break;
    }
    // Constants are stored zero-terminated: a NUL would silently cut the value short.
    if (c == '\0') Fail("Invalid character", FPos - 1);
    value += c;
  }
  FToken.Kind = TFilterTok::String;
  FToken.Text = std::move(value);
}

void TFilterLexer::ReadBracketedName() {
  size_t start = FPos++;
  size_t close = FText.find(']', FPos);
  // A bracketed name ends at the first ']', so it cannot contain one; with no ']' the error points
  // at the '['.
  if (close == std::string_view::npos) Fail("Unterminated field name", start);
  std::string_view name = FText.substr(FPos, close - FPos);
  size_t nul = name.find('\0');
  if (nul != std::string_view::npos) Fail("Invalid character", FPos + nul);
  if (name.empty()) Fail("Field name expected", start);
  FToken.Kind = TFilterTok::Name;
  FToken.Text = std::string(name);
  FToken.Bracketed = true;
  FPos = close + 1;
}
