// The SQL scanner: the tokens of statement texts (keywords, names, numbers, strings, dates,
// operators, comments and layout), by the rules of Sql.l on the table-driven runtime.
//
// Token values are their text as written, except: a hexadecimal number ($1F) is its decimal
// text; || is "+"; a date literal (#12/31/2001#) is its serial number read under DateFormat,
// wrapped as "DummyDate(n)" while InWhere is set. InWhere follows the keywords as they are
// scanned: WHERE sets it, SELECT, GROUP, ORDER and PIVOT clear it; the parser reads it when
// it reduces a comparison, that is after the token following the comparison was scanned.
#pragma once

#include <string>
#include <string_view>

#include "engine/sql/CustomLexer.h"

class TmrLexer : public TCustomLexer {
 public:
  int yylex() override;

  // The keyword token of a word (letters compared without regard to case), else 0.
  static int KeywordToken(std::string_view word);

  bool InWhere = false;
  // The short date format of date literals; empty means "m/d/yyyy".
  std::string DateFormat;

 protected:
  void yyaction(int32_t yyruleno) override;

 private:
  // Rule actions.
  int WordToken();
  int HexToken();
  int QuotedStringToken();
  bool DateToken();
};
