// Statements that do not parse: the message, the position of the offending token and the
// error text the query component shows; texts that are too deep, too long or plain garbage
// end with a message or an exception and leave nothing behind.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SqlGrammarSupport.h"
#include "engine/sql/MiraErrors.h"
#include "platform/Exception.h"

namespace {

using namespace sql_test;

TEST(SqlErrors, SyntaxErrorsWithTheirPositions) {
  struct Case {
    const char* Sql;
    int Line;
    // Line is counted from 1.
    int Column;  // zero-based
    const char* Token;
  };
  const std::vector<Case> cases = {
      {"SELECT a-1 FROM t", 1, 8, "-1"},
      {"SELECT FROM t", 1, 7, "FROM"},
      {"SELECT a FROM t WHERE a = 1 ! 2", 1, 28, "!"},
      {"SELECT a\r\nFROM t\r\nWHERE a = = 1", 3, 10, "="},
      {"SELECT a\nFROM t\n  WHERE a = 1 2", 3, 14, "2"},
      {"select a from t where a between 1 and b", 1, 38, "b"},
      {"SELECT a FROM t ORDER BY a b", 1, 27, "b"},
      {"SELECT a FROM t WHERE a = $FFFFFFFFF", 1, 26, "$FFFFFFFFF"},
      {"SELECT a /* note */ FROM t WHERE a = 1 + + ", 1, 44, ""},
      {"DROP TABLE 't' x", 1, 15, "x"},
      {"UPDATE t SET a = 1 ORDER BY a", 1, 19, "ORDER"},
  };
  for (const Case& c : cases) {
    TParsed p = Parse(c.Sql);
    EXPECT_EQ(p.Result, 1) << c.Sql;
    EXPECT_EQ(p.Message, "syntax error") << c.Sql;
    EXPECT_EQ(p.Line, c.Line) << c.Sql;
    EXPECT_EQ(p.Column, c.Column) << c.Sql;
    EXPECT_EQ(p.Token, c.Token) << c.Sql;
  }
  TParsed p = Parse("SELECT a-1 FROM t");
  // The error text combines the message, line, column and token, and its leading space is part of
  // what is compared.
  EXPECT_EQ(p.ErrorText, " syntax error at line : 1, Column: 8, token: -1");

  // A statement that ends too early fails at the end of the input.
  for (const char* early : {"SELECT", "SELECT a FROM", "select * from t where", "", "   \r\n",
                            "/* only a comment */", "INSERT INTO t VALUES (1,"}) {
    TParsed q = Parse(early);
    EXPECT_EQ(q.Result, 1) << early;
    EXPECT_EQ(q.Message, "syntax error") << early;
    EXPECT_EQ(q.Token, "") << early;
  }
}

TEST(SqlErrors, ParseOrRaiseGivesTheComponentsMessage) {
  TTestAnalizer analizer;
  TSqlTextParser parser(analizer, nullptr, "SELECT a FROM t WHERE", "");
  try {
    parser.ParseOrRaise();
    ADD_FAILURE() << "no error";
  } catch (const EMiraError& e) {
    // rfind with position 0 checks only whether the message starts with the error-text prefix.
    EXPECT_EQ(e.Message().rfind(" syntax error at line : 1, Column: ", 0), 0u) << e.Message();
  }
  TTestAnalizer ok;
  TSqlTextParser good(ok, nullptr, "SELECT a FROM t", "");
  EXPECT_NO_THROW(good.ParseOrRaise());
  // A good parse fills the analyser that was passed in.
  EXPECT_EQ(ok.ColumnList.Count(), 1);
}

TEST(SqlErrors, ScannerFailuresPassThrough) {
  // Month 13 does not convert, and the EConvertError comes out of Parse as it is.
  EXPECT_THROW(Parse("SELECT * FROM t WHERE d = #13/13/2001#"), EConvertError);
  // A dotted date fails under the default date form but parses when "dd.mm.yyyy" is passed as
  // Parse's third argument.
  EXPECT_THROW(Parse("SELECT * FROM t WHERE d = #31.12.2001#"), EConvertError);
  EXPECT_EQ(Parse("SELECT * FROM t WHERE d = #31.12.2001#", nullptr, "dd.mm.yyyy").Result, 0);
  // An identifier of 1024 characters and a string literal of 20000 characters raise EMiraError
  // instead of returning a parse result.
  EXPECT_THROW(Parse("SELECT " + std::string(1024, 'a') + " FROM t"), EMiraError);
  EXPECT_THROW(Parse("SELECT '" + std::string(20000, 'x') + "' FROM t"), EMiraError);
  // The explicit length keeps the embedded NUL byte, which a plain C string would stop at: 26
  // characters before the quote plus the 5 of 'x\0y' give 31.
  EXPECT_THROW(Parse(std::string("SELECT a FROM t WHERE a = 'x\0y'", 31)), EMiraError);
  // Live back at 0 shows that no TTestAnalizer outlived the exceptions above.
  EXPECT_EQ(TTestAnalizer::Live, 0);
}

TEST(SqlErrors, DeepNestingEndsWithStackOverflow) {
  // Parentheses that fit parse; beyond the parser's stack the parse stops with its message.
  auto nested = [](int depth) {
    // One parenthesis per line beyond the first 1000, so that no line gets too long.
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      open += i < 1000 ? "(" : "\r\n(";
      close += i < 1000 ? ")" : "\r\n)";
    }
    return "SELECT " + open + "a" + close + " FROM t WHERE " + open + "b = 1" + close;
  };
  TParsed fits = Parse(nested(300));
  EXPECT_EQ(fits.Result, 0) << fits.ErrorText;
  // 300 levels fit, and the column text keeps all 300 pairs around the field.
  EXPECT_EQ(fits.S().ColumnList.Items(0)->ColumnExpr,
            std::string(300, '(') + F("a") + std::string(300, ')'));
  for (int depth : {2000, 100000}) {
    TParsed deep = Parse(nested(depth));
    // A Line above 1 shows the parser read past the first 1000 parentheses before its stack ran
    // out. At 100000 levels the parse ends the same way, with the message.
    EXPECT_GT(deep.Line, 1) << depth;
    EXPECT_EQ(deep.Result, 1) << depth;
    EXPECT_EQ(deep.Message, "yyparse stack overflow") << depth;
  }

  // Subqueries nested beyond the stack: the statements made so far are freed with the main one.
  std::string sql = "SELECT a FROM t WHERE a IN ";
  // 501 nested IN subqueries in all, counting the outer statement.
  for (int i = 0; i < 500; ++i) sql += "(SELECT a FROM t WHERE a IN ";
  sql += "(1)" + std::string(500, ')');
  const int liveBefore = TTestAnalizer::Live;
  {
    TParsed deep = Parse(sql);
    EXPECT_EQ(deep.Result, 1);
    EXPECT_EQ(deep.Message, "yyparse stack overflow");
    // While the failed result is alive, more than 10 extra analysers from the nested subqueries
    // still exist.
    EXPECT_GT(TTestAnalizer::Live, liveBefore + 10);
  }
  EXPECT_EQ(TTestAnalizer::Live, liveBefore);
  std::string fitting = "SELECT a FROM t WHERE a IN ";
  // 60 nested subqueries under the outer statement stay within the stack.
  for (int i = 0; i < 60; ++i) fitting += "(SELECT a FROM t WHERE a IN ";
  fitting += "(1)" + std::string(60, ')');
  TParsed ok = Parse(fitting);
  EXPECT_EQ(ok.Result, 0) << ok.ErrorText;
  const TSqlStatement* level = &ok.S();
  // Each level holds exactly one subquery, walked down to the innermost one.
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(level->SubqueryList.Count(), 1) << i;
    level = level->SubqueryList.Items(0);
  }
  // The innermost a IN (1) is kept in WhereStr as an equality inside two pairs of parentheses.
  EXPECT_EQ(level->WhereStr, "( (" + F("a") + " = 1) )");
}

TEST(SqlErrors, LongStatementsAcrossManyLines) {
  // Long texts are fine as long as every line fits the scanner's line buffer.
  std::string sql = "SELECT a";
  // 2000 extra columns, each on its own short line, plus a, make 2001 in all.
  for (int i = 0; i < 2000; ++i) sql += ",\r\n  c" + std::to_string(i) + " + 1";
  sql += "\r\nFROM t WHERE a = 1";
  // a = 1 and 2000 OR terms give 2001 entries; the last one, b1999 = 1999, starts its range at
  // 1999.
  for (int i = 0; i < 2000; ++i)
    sql += "\r\n  OR b" + std::to_string(i) + " = " + std::to_string(i);
  TParsed p = Parse(sql);
  ASSERT_EQ(p.Result, 0) << p.ErrorText;
  EXPECT_EQ(p.S().ColumnList.Count(), 2001);
  EXPECT_EQ(p.S().WhereOptimizeList.Count(), 2001);
  EXPECT_EQ(p.S().WhereOptimizeList.Items(2000)->RangeStart, "1999");
}

TEST(SqlErrors, GarbageNeverCrashes) {
  // Random sequences of the dialect's words and symbols, and random bytes: each parse either
  // succeeds, fails with a message or raises one of the processor's exceptions.
  const std::vector<std::string> words = {"SELECT",      "FROM",        "WHERE",
                                          "(",           ")",           ",",
                                          "a",           "t.b",         "1",
                                          "-2",          "'x'",         "=",
                                          "<>",          "AND",         "OR",
                                          "NOT",         "IN",          "BETWEEN",
                                          "LIKE",        "*",           "+",
                                          "GROUP BY",    "ORDER BY",    "HAVING",
                                          "JOIN",        "ON",          "LEFT",
                                          "SUM(",        "COUNT(*)",    "CASE",
                                          "WHEN",        "THEN",        "END",
                                          "INSERT INTO", "VALUES",      "UPDATE",
                                          "SET",         "DELETE",      "CREATE TABLE",
                                          "'t'",         "CHAR(5)",     "ALTER",
                                          "DROP",        "ADD",         ":p",
                                          "#1/1/2001#",  "TRANSFORM",   "PIVOT",
                                          "MERGE",       "WITH",        "NULL",
                                          "IS",          ";",           "AS",
                                          "DISTINCT",    "ANY",         "ALL",
                                          "CAST",        "INTEGER",     "TRIM(",
                                          "BOTH",        "SUBSTRING(",  "FOR",
                                          "EXTRACT(",    "YEAR",        "SET RANGE FOR FIELDS",
                                          "USING INDEX", "PRIMARY KEY", "BLOB(9)"};
  std::mt19937 rng(2024);
  TTestQuery query;
  // The :p word in the list gets a value holding both kinds of quote character.
  query.SetParam("p", "v'\"", ftString);
  int accepted = 0;
  for (int n = 0; n < 4000; ++n) {
    std::string sql;
    // Each text has 1 to 30 words.
    const int length = 1 + static_cast<int>(rng() % 30);
    for (int i = 0; i < length; ++i) sql += words[rng() % words.size()] + " ";
    // Many random texts start as a plausible statement.
    if (n % 2 == 0) sql = "SELECT a FROM t WHERE " + sql;
    try {
      TParsed p = Parse(sql, &query);
      // Parse answers only 0 for success or 1 for a failure with its message; anything else must
      // come out as an Exception.
      EXPECT_TRUE(p.Result == 0 || p.Result == 1) << sql;
      if (p.Result == 0) ++accepted;
      if (p.Result == 1) {
        EXPECT_FALSE(p.Message.empty()) << sql;
      }
    } catch (const Exception&) {
    }
  }
  // At least one random text must parse, so the word list does reach valid statements.
  EXPECT_GT(accepted, 0);
  for (int n = 0; n < 2000; ++n) {
    std::string bytes;
    const int length = static_cast<int>(rng() % 200);
    // Texts of 0 to 199 bytes, each byte from 1 to 255, so none is NUL.
    for (int i = 0; i < length; ++i) bytes += static_cast<char>(1 + rng() % 255);
    try {
      Parse(bytes, &query);
    } catch (const Exception&) {
    }
  }
  // No analyser may outlive the failed or raised parses.
  EXPECT_EQ(TTestAnalizer::Live, 0);
}

}  // namespace
