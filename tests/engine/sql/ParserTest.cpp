#include <gtest/gtest.h>

#include <sstream>

#include "engine/sql/grammars/TestGrammars.h"

TEST(ParserTest, Smoke) {
  std::istringstream in("1 + 2 * 3;");
  TCalcLexer lexer;
  lexer.yyinput = &in;
  TCalcParser parser;
  parser.yylexer = &lexer;
  EXPECT_EQ(parser.yyparse(), 0);
  ASSERT_EQ(parser.Statements.size(), 1u);
  EXPECT_EQ(parser.Statements[0], "(1 + (2 * 3))");
}
