/*
 * Holds the scanner actions that do more than return a token. They look up keywords
 * case-insensitively and strip brackets and quotes. Hexadecimal numbers and date literals are
 * turned into decimal numeric text, so the parser sees them as ordinary numbers.
 */
#include "engine/sql/expr/ExprLexer.h"

#include <array>
#include <string>
#include <utility>

#include "QExprYacc_tokens.h"
#include "platform/DateTimeFormat.h"
#include "platform/NumberText.h"

using namespace QExprYacc;

namespace {

// A shorter #...# is no date literal.
constexpr size_t MinDateLiteral = 10;

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

int32_t TExprLexer::Keyword(std::string_view word) {
  static const std::array<std::pair<std::string_view, int32_t>, 26> kKeywords = {{
      {"AND", AND},
      {"OR", OR},
      {"XOR", XOR},
      {"NOT", NOT},
      {"MOD", MOD},
      {"TRUE", TRUE_VALUE},
      {"FALSE", FALSE_VALUE},
      {"LIKE", LIKE},
      {"STRING", STRING_TYPE},
      {"FLOAT", FLOAT},
      {"INTEGER", INTEGER},
      {"BOOLEAN", BOOLEAN},
      {"SHL", SHL},
      {"SHR", SHR},
      {"IN", IN},
      {"BETWEEN", BETWEEN},
      {"DIV", DIV},
      {"CASE", CASE},
      {"WHEN", WHEN},
      {"THEN", THEN},
      {"ELSE", ELSE},
      {"IF", IF},
      {"CAST", CAST},
      {"ESCAPE", ESCAPE},
      {"AS", AS},
      {"END", END},
  }};
  for (const auto& [keyword, token] : kKeywords) {
    // Length is checked before comparing characters. Only the word is upper-cased (ASCII only):
    // "and" gives AND, and "andx" gives IDENT.
    if (keyword.size() != word.size()) continue;
    size_t i = 0;
    while (i < word.size() && AsciiUpper(word[i]) == keyword[i]) ++i;
    if (i == word.size()) return token;
  }
  return IDENT;
}

void TExprLexer::BracketedName() {
  // Drops exactly the first and last characters, the brackets.
  yylval.yystring = yytext.substr(1, yytext.size() - 2);
  yyreturn(IDENT);
}

void TExprLexer::HexNumber() {
  int32_t value = 0;
  // A text that does not convert yields an ILLEGAL token and sets no value.
  if (!TryStrToInt(yytext, value)) {
    yyreturn(ILLEGAL);
    return;
  }
  yylval.yystring = IntToStr(value);
  yyreturn(NUMERIC);
}

void TExprLexer::SingleQuoted() {
  // A 0 from get_char is not pushed back. A following quote makes yymore extend the match, so
  // 'it''s' reaches the unescaping loop whole.
  char next = get_char();
  if (next != 0) unget_char(next);
  if (next == '\'') {
    yymore();
    return;
  }
  // Inside the outer quotes a quote can only stand doubled.
  std::string value;
  value.reserve(yytext.size());
  // For 'it''s' (7 characters), i goes 1 to 5: i, t, then the quote is added and its twin skipped,
  // then s, giving it's.
  for (size_t i = 1; i + 1 < yytext.size(); ++i) {
    value += yytext[i];
    if (yytext[i] == '\'') ++i;
  }
  yylval.yystring = std::move(value);
  yyreturn(STRING);
}

void TExprLexer::DoubleQuoted() {
  yylval.yystring = yytext.substr(1, yytext.size() - 2);
  yyreturn(STRING);
}

void TExprLexer::DateLiteral() {
  // #12/31/2001# has 12 characters; a shorter match returns without producing a token.
  if (yytext.size() < MinDateLiteral) return;
  const TDateTime date =
      StrToDateByFormat(std::string_view(yytext).substr(1, yytext.size() - 2), DateLiteralFormat);
  // Written with '.' as the decimal point, so the text reads back as a number whatever the locale.
  yylval.yystring = FloatToStr(date, '.');
  yyreturn(NUMERIC);
}
