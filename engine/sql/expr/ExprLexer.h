// The scanner of expression texts, on the table-driven scanner runtime. Its automaton and
// rule actions are generated from Expr.l; the actions that need more than returning a
// token are the members below. Token values: an identifier as written (a bracketed one
// without its brackets), a number's text (a hexadecimal number's and a date's as decimal
// text), a string literal without its quotes, with a doubled single quote inside a
// single-quoted literal read as one quote.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/sql/CustomLexer.h"

class TExprLexer : public TCustomLexer {
 public:
  // The short date format of date literals (#12/31/2001#), whatever the settings.
  static constexpr const char* DateLiteralFormat = "m/d/yyyy";

  int yylex() override;

  // The keyword token of a word, compared without regard to case; else the identifier's.
  static int32_t Keyword(std::string_view word);

 protected:
  void yyaction(int32_t yyruleno) override;

 private:
  // [name]: an identifier without its brackets.
  void BracketedName();
  // $hex: a numeric token with the value's decimal text; illegal beyond 32 bits.
  void HexNumber();
  // 'text': a quote right after the closing one continues the literal.
  void SingleQuoted();
  void DoubleQuoted();
  // #date#: the date's serial number as a numeric token; a match shorter than ten
  // characters is skipped. A text that is no date raises the date conversion's error.
  void DateLiteral();
};
