/*
 * Checks the LIKE matcher, TLikeList, built from a pattern and an escape text. It is tested three
 * ways: against a fixed table of values and patterns, through whole expression texts evaluated by
 * DescribeText, and against a small recursive matcher on 20000 random patterns over the characters
 * a, b, % and _. The table covers both wildcards, escaped wildcards, empty values and patterns,
 * and patterns whose pieces could only match by overlapping.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ExprTestSupport.h"
#include "engine/sql/expr/ExprLike.h"

using expr_test::DescribeText;

TEST(ExprLikeTest, Patterns) {
  struct Case {
    const char* Value;
    const char* Pattern;
    const char* Escape;
    bool Matches;
  };
  // Each row holds a value, a pattern, an escape text and the expected result. An empty escape
  // text leaves % and _ as wildcards and the backslash as an ordinary character.
  const std::vector<Case> cases = {
      {"abc", "a%", "", true},
      {"abc", "%bc", "", true},
      {"abc", "a_c", "", true},
      {"abc", "_bc", "", true},
      {"a%c", "a\\%c", "\\", true},
      {"abc", "a\\%c", "\\", false},
      {"abc", "ab", "", false},
      {"abc", "ABC", "", false},
      {"abc", "abc", "", true},
      {"", "", "", true},
      {"a", "", "", false},
      {"", "%", "", true},
      {"abc", "%", "", true},
      {"abc", "%%", "", true},
      {"aXbXc", "a%b%c", "", true},
      {"abcbc", "%bc", "", true},
      {"ab", "a%b%", "", true},
      {"aab", "a%ab", "", true},
      {"ab", "a%ab", "", false},  // the pieces may not overlap
      {"abc", "a__", "", true},
      {"ab", "a__", "", false},
      {"abcd", "a__", "", false},
      {"xaybz", "%a_b%", "", true},
      {"xaybz", "%a_b", "", false},
      {"a_c", "a\\_c", "\\", true},
      {"abc", "a\\_c", "\\", false},
      {"a\\c", "a\\\\_", "\\", true},   // an escaped escape is itself
      {"a\\c", "a\\\\c", "\\", false},  // no wildcard: plain equality with the pattern
      {"a%", "a!%", "!", true},
      {"ab", "a!%", "!", false},
      {"a%b", "a!%%", "!!", true},   // only the first character of the escape text counts
      {"a\\bc", "a\\%", "", true},   // without an escape "\" is an ordinary character
      {"a\\b", "a\\b", "\\", true},  // no wildcard: plain equality
      {"\xB9\xEA", "\xB9_", "", true},
  };
  for (const Case& c : cases) {
    // A new list is built for each row, so no row sees state left by another.
    TLikeList list(c.Pattern, c.Escape);
    EXPECT_EQ(list.Matches(c.Value), c.Matches)
        << "'" << c.Value << "' LIKE '" << c.Pattern << "' ESCAPE '" << c.Escape << "'";
  }
}

TEST(ExprLikeTest, LikeNodesFromTheOperatorAndTheFunctions) {
  EXPECT_EQ(DescribeText("'abc' LIKE 'a%'"), "Boolean TRUE");
  EXPECT_EQ(DescribeText("'abc' NOT LIKE 'a%'"), "Boolean FALSE");
  EXPECT_EQ(DescribeText("'a%c' LIKE 'a\\%c' ESCAPE '\\'"), "Boolean TRUE");
  EXPECT_EQ(DescribeText("'abc' NOT LIKE 'x%'"), "Boolean TRUE");
  // The test expects an Integer left operand to be matched through its text, so 12 fits '1_'.
  EXPECT_EQ(DescribeText("12 LIKE '1_'"), "Boolean TRUE");
  EXPECT_EQ(DescribeText("'a' LIKE 'a' ESCAPE 'long escape'"), "Boolean TRUE");
  // A quote doubled in the pattern is one quote character.
  EXPECT_EQ(DescribeText("'it''s' LIKE '%''_'"), "Boolean TRUE");
}

namespace {

// Backtracking matcher over the plain wildcards, the oracle for patterns without escape.
bool Oracle(std::string_view v, std::string_view p) {
  // An empty pattern matches only an empty value.
  if (p.empty()) return v.empty();
  // A % tries every split of the value. For "ab" against "%b" it tries "ab" against "b", which
  // fails, and then "b" against "b", which matches.
  if (p[0] == '%') {
    for (size_t i = 0; i <= v.size(); ++i)
      if (Oracle(v.substr(i), p.substr(1))) return true;
    return false;
  }
  // Any character other than % needs one character of the value.
  if (v.empty()) return false;
  // An _ takes any single byte; any other pattern byte must be equal to the value's byte.
  if (p[0] != '_' && p[0] != v[0]) return false;
  return Oracle(v.substr(1), p.substr(1));
}

}  // namespace

TEST(ExprLikeTest, RandomPatternsMatchLikeABacktrackingOracle) {
  // With a fixed seed every run sees the same 20000 cases, so a failure can be replayed.
  std::mt19937 rng(7);
  const char patternChars[] = "ab%_";
  const char valueChars[] = "ab";
  for (int i = 0; i < 20000; ++i) {
    std::string pattern, value;
    // Lengths of at most 7 and 8 keep the oracle's backtracking cheap. Values built only from a
    // and b make literal pattern characters match often.
    int pl = std::uniform_int_distribution<int>(0, 7)(rng);
    int vl = std::uniform_int_distribution<int>(0, 8)(rng);
    for (int k = 0; k < pl; ++k) pattern += patternChars[rng() % 4];
    for (int k = 0; k < vl; ++k) value += valueChars[rng() % 2];
    // With an empty escape, % and _ are always wildcards, as they are in the oracle.
    TLikeList list(pattern, "");
    ASSERT_EQ(list.Matches(value), Oracle(value, pattern))
        << "'" << value << "' LIKE '" << pattern << "'";
  }
}
