// String values spliced into statement text: whatever a value holds, its literal must scan
// as exactly one string token (by the scanner's literal rules: '...' continued by a directly
// following ', and "..." without escapes) and give the value back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/sql/SqlLiteral.h"

namespace {

// End (exclusive) of the string token opening at text[start], npos when it does not close.
size_t ScanStringToken(const std::string& text, size_t start) {
  const char q = text[start];
  if (q == '"') {
    const size_t close = text.find('"', start + 1);
    return close == std::string::npos ? std::string::npos : close + 1;
  }
  size_t open = start;
  for (;;) {
    const size_t close = text.find('\'', open + 1);
    if (close == std::string::npos) return std::string::npos;
    if (close + 1 < text.size() && text[close + 1] == '\'') {
      open = close + 1;
      continue;
    }
    return close + 1;
  }
}

// The literal of value, placed before more SQL, must end exactly where the literal ends.
void ExpectOneLiteral(const std::string& value) {
  const std::string literal = QuoteSqlString(value);
  const std::string statement = literal + " AND b = 1";
  ASSERT_FALSE(literal.empty());
  EXPECT_EQ(ScanStringToken(statement, 0), literal.size()) << "value: " << value;
  EXPECT_EQ(UnquoteSqlValue(literal), value);
}

TEST(SqlLiteral, ValuesBuiltToBreakOutStayOneLiteral) {
  const std::vector<std::string> values = {
      "",
      "plain",
      "'",
      "\"",
      "''",
      "\"\"",
      "'\"",
      "\"'\"",
      "' OR '1'='1",
      "x'; DROP TABLE Produkty; --",
      "\" OR \"\"=\"",
      "x' + \"y\" + 'z",
      "O'Brien \"the\" cook",
      "trailing quote'",
      "'leading quote",
      "\\f\"Produkty.Opis\"",
      "line\r\nbreak ' and \"",
      std::string("nul\0'byte\"", 11),
      "\xB9\xA3'\xE6",
  };
  for (const std::string& v : values) ExpectOneLiteral(v);
}

TEST(SqlLiteral, ChoosesTheQuoteThatNeedsNoEscapingWhenItCan) {
  struct Case {
    std::string Value;
    std::string Literal;
  };
  const std::vector<Case> cases = {
      {"", "''"},
      {"abc", "'abc'"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"it's", "\"it's\""},
      {"it's \"x\"", "'it''s \"x\"'"},
      {"''", "\"''\""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteSqlString(c.Value), c.Literal) << c.Value;
}

TEST(SqlLiteral, RandomValuesOverQuoteHeavyAlphabet) {
  const std::string alphabet = std::string("''\"\"a ;\\\r\n\xB9", 11) + std::string(1, '\0');
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<size_t> length(0, 24);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  for (int n = 0; n < 20000; ++n) {
    std::string v;
    for (size_t len = length(rng); len > 0; --len) v += alphabet[pick(rng)];
    ExpectOneLiteral(v);
    if (HasFailure()) break;
  }
}

TEST(SqlLiteral, UnquoteRemovesOnePairOfMatchingQuotes) {
  struct Case {
    std::string Text;
    std::string Value;
  };
  const std::vector<Case> cases = {
      {"'abc'", "abc"},     {"\"abc\"", "abc"}, {"'a''b'", "a'b"}, {"'a''''b'", "a''b"},
      {"\"a''b\"", "a''b"}, {"''", ""},         {"\"\"", ""},      {"'abc\"", "'abc\""},
      {"'", "'"},           {"\"", "\""},       {"abc", "abc"},    {"", ""},
      {"'a'b'", "a'b"},     {"12", "12"},       {"''''", "'"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnquoteSqlValue(c.Text), c.Value) << c.Text;
}

TEST(SqlLiteral, StringTokens) {
  EXPECT_TRUE(IsSqlStringToken("'c:\\x.vor'"));
  EXPECT_TRUE(IsSqlStringToken("\"x\""));
  EXPECT_FALSE(IsSqlStringToken("Dania"));
  EXPECT_FALSE(IsSqlStringToken("[a b]"));
  EXPECT_FALSE(IsSqlStringToken(""));
}

}  // namespace
