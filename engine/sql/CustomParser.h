// Table-driven LALR(1) parser runtime. A concrete parser adds its grammar's tables
// (TParseTables, written by the table generator from the grammar) and its semantic actions;
// yyparse pulls tokens from yylexer and calls yyaction for every reduction.
//
// The state stack holds at most StackDepth entries; a deeper parse ends with "yyparse stack
// overflow". The first error that no rule recovers from ends the parse with "syntax error";
// the scanner's position then still describes the offending token. Exceptions raised by an
// action or by the scanner pass through yyparse unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/CustomLexer.h"
#include "engine/sql/ParseTables.h"
#include "engine/sql/SemanticValue.h"

class TCustomParser {
 public:
  static constexpr int32_t StackDepth = 1048;
  static constexpr int32_t ErrorToken = 256;

  TCustomParser() = default;
  virtual ~TCustomParser() = default;
  TCustomParser(const TCustomParser&) = delete;
  TCustomParser& operator=(const TCustomParser&) = delete;

  // 0 when the input was accepted, 1 when parsing was abandoned (see yyerrormsg).
  virtual int yyparse() = 0;

  // Records a message; neither prints nor raises.
  void yyerror(const std::string& message) { yyerrormsg = message; }
  // Requests for the parse, taken up after the current reduction.
  void yyaccept() { yyflag = 1; }
  void yyabort() { yyflag = 2; }
  void yyerrlab() { yyflag = 3; }

  int32_t yychar = -1;  // lookahead token; -1 when none has been read
  int32_t yynerrs = 0;
  bool yydebug = false;
  TCustomLexer* yylexer = nullptr;  // not owned
  std::string yyerrormsg;
  int32_t yyerrflag = 0;  // 3 while recovering from an error
  uint8_t yyflag = 0;     // 0 none, 1 accept, 2 abort, 3 error

 protected:
  // The parsing loop over the concrete parser's tables; yyparse calls it. The tables are
  // checked first unless `checked` tells that they passed ValidParseTables already.
  int yyparse_tables(const TParseTables& tables, bool checked = false);
  // Runs the semantic action of rule yyruleno (1-based) before its symbols are popped:
  // the value of its n-th symbol (of len) is yyv[yysp - len + n], its result goes to yyval.
  virtual void yyaction(int32_t yyruleno) = 0;

  // The scanner's tokens that the parser skips (comments, blanks, line feeds) as a range,
  // and its token for an illegal character; set by the concrete parser.
  int32_t yyLayoutFirst = 0;
  int32_t yyLayoutLast = -1;
  int32_t yyIllegalToken = -1;

  YYSType yyval;  // not reset before an action: an action storing nothing leaves it as it was
  std::vector<YYSType> yyv;  // value stack, entries 1..yysp
  int32_t yysp = 0;

 private:
  int32_t NextToken();
};
