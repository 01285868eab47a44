/*
 * Connects the scanner to the statement text and to its echo and error streams, and passes it the
 * date format. It then binds the parser to the scanner, runs the parse, and formats the failure
 * position.
 */
#include "engine/sql/grammar/SqlTextParser.h"

#include "engine/sql/MiraErrors.h"
#include "platform/Format.h"

TSqlTextParser::TSqlTextParser(TSqlStatement& analizer, TSqlParseHost* query,
                               const std::string& sql, const std::string& dateFormat)
    : Input(sql), Parser(analizer, query) {
  Lexer.yyinput = &Input;
  Lexer.yyoutput = &Echo;
  Lexer.yyerrorfile = &Errors;
  Lexer.DateFormat = dateFormat;
  // The parser reads tokens only through yylexer, so this must be set before Parse.
  Parser.yylexer = &Lexer;
}

int TSqlTextParser::Parse() {
  return Parser.yyparse();
}

void TSqlTextParser::ParseOrRaise() {
  if (Parse() != 0) throw EMiraError(SyntaxErrorText());
}

int32_t TSqlTextParser::ErrorColumn() const {
  // yycolno stands past the last token, so subtracting its length and one gives its zero-based
  // start; yycolno 10 after "FROM" gives 5.
  return Lexer.yycolno - static_cast<int32_t>(Lexer.yytext.size()) - 1;
}

std::string TSqlTextParser::SyntaxErrorText() const {
  return Format(" %s at line : %d, Column: %d, token: %s",
                {ErrorMessage(), ErrorLine(), ErrorColumn(), ErrorToken()});
}
