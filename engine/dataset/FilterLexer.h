// Splits a filter text into tokens. Names are letters, digits and "_" (bytes above 127
// count as letters, so Windows-1250 names work) or any text in square brackets; strings
// are in single quotes with a doubled quote for a quote; numbers are decimal with an
// optional fraction and exponent. Every token records its 1-based position, and every
// character the lexer cannot read raises EFilterExprError naming its position.
#pragma once

#include <string>
#include <string_view>

#include "platform/Exception.h"

// A filter text that cannot be parsed. Position is the 1-based position in the text that
// the error refers to, 0 when it concerns the whole text.
class EFilterExprError : public EDatabaseError {
 public:
  EFilterExprError(const std::string& message, int position)
      : EDatabaseError(message), Position(position) {}
  int Position;
};

enum class TFilterTok : uint8_t {
  End,
  Name,
  Number,
  String,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  LParen,
  RParen,
  Comma,
  Plus,
  Minus,
  Star,
  Slash,
};

struct TFilterToken {
  TFilterTok Kind = TFilterTok::End;
  // A name without its brackets, a string without quotes, a number as written.
  std::string Text;
  int Position = 0;
  bool Bracketed = false;  // a [name], never a keyword
  bool IsInteger = false;  // a number without fraction or exponent
};

class TFilterLexer {
 public:
  explicit TFilterLexer(std::string_view text);
  const TFilterToken& Current() const { return FToken; }
  void Next();
  // An unbracketed name equal to the keyword, ignoring case.
  bool IsKeyword(const char* keyword) const;

 private:
  [[noreturn]] void Fail(const std::string& what, size_t pos) const;
  void ReadNumber();
  void ReadString();
  void ReadBracketedName();

  std::string_view FText;
  size_t FPos = 0;
  TFilterToken FToken;
};

// "<what> at position <n>".
std::string AtPosition(const std::string& what, int position);
