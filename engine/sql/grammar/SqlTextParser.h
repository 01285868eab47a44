// One parse of one statement text: the scanner, the parser and the three memory streams the
// analyser owns (the text, the scanner's echo and its error output), set up as the analyser
// and the query component need them. The analyser creates one over itself and its query
// component, calls Parse, and reports a failure with the position where it happened.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "engine/sql/SqlStatement.h"
#include "engine/sql/grammar/MrLexer.h"
#include "engine/sql/grammar/MrParser.h"
#include "engine/sql/grammar/SqlParseHost.h"

class TSqlTextParser {
 public:
  // sql: the whole statement text (a component's lines joined by CR LF); dateFormat: the
  // short date format of date literals ("" for "m/d/yyyy"). analizer and query are not
  // owned and must outlive the parse.
  TSqlTextParser(TSqlStatement& analizer, TSqlParseHost* query, const std::string& sql,
                 const std::string& dateFormat);
  TSqlTextParser(const TSqlTextParser&) = delete;
  TSqlTextParser& operator=(const TSqlTextParser&) = delete;

  // 0 when the statement was read into the analyser, 1 when the parse ended with a message
  // (ErrorMessage). Exceptions of the scanner and the model pass on (EMiraError for a token
  // the scanner cannot hold, EConvertError for a date that does not convert).
  int Parse();
  // Parse, raising EMiraError with SyntaxErrorText when it answers 1.
  void ParseOrRaise();

  const std::string& ErrorMessage() const { return Parser.yyerrormsg; }
  // Where the offending token stands: its line (1 for the first), its zero-based column and
  // its text.
  int32_t ErrorLine() const { return Lexer.yylineno; }
  int32_t ErrorColumn() const;
  const std::string& ErrorToken() const { return Lexer.yytext; }
  // " <message> at line : <line>, Column: <column>, token: <token>"
  std::string SyntaxErrorText() const;

  std::istringstream Input;
  std::ostringstream Echo;
  std::ostringstream Errors;
  TmrLexer Lexer;
  TmrParser Parser;
};
