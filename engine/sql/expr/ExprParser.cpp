/*
 * Connects the lexer and the generated parser to a TExprBuilder. ParseExpressionText reads the
 * text from an in-memory stream, and the lexer's echo and error output go to local streams. A
 * failed parse becomes a position error built from the parser's message and the lexer's last
 * token.
 */
#include "engine/sql/expr/ExprParser.h"

#include <sstream>

#include "QExprYacc_tokens.h"
#include "engine/sql/MiraErrors.h"
#include "engine/sql/expr/ExprLexer.h"
#include "platform/Format.h"

TExprParser::TExprParser(TExprBuilder& builder) : Builder(builder) {
  // Gives the parser runtime the token codes for layout and illegal input.
  yyLayoutFirst = QExprYacc::COMMENT;
  yyLayoutLast = QExprYacc::NEWLINE;
  yyIllegalToken = QExprYacc::ILLEGAL;
}

void TExprParser::Call() {
  // When the builder cannot resolve the call, its message becomes the parse error and the parse is
  // aborted.
  if (Builder.CallIdentifier()) return;
  yyerror(Builder.ErrorMessage());
  yyabort();
}

TExprType TExprParser::CastTarget(const std::string& value) {
  // Only "F", "I" and "B" are recognised; any other value casts to string.
  if (value == "F") return ttFloat;
  if (value == "I") return ttInteger;
  if (value == "B") return ttBoolean;
  return ttString;
}

void ParseExpressionText(const std::string& text, TExprBuilder& builder) {
  std::istringstream input(text);
  std::ostringstream echo;
  std::ostringstream errors;
  TExprLexer lexer;
  lexer.yyinput = &input;
  lexer.yyoutput = &echo;
  lexer.yyerrorfile = &errors;
  TExprParser parser(builder);
  parser.yylexer = &lexer;
  // yyparse returns 0 on success.
  if (parser.yyparse() == 0) return;
  // The token's start column is the lexer's column minus the token length minus one. For example,
  // "xyz" read up to column 8 gives 8 - 3 - 1 = 4.
  const int32_t column = lexer.yycolno - static_cast<int32_t>(lexer.yytext.size()) - 1;
  throw EMiraError(
      Format(SPositionError, {parser.yyerrormsg, lexer.yylineno, column, lexer.yytext}));
}
