/*
 * Checks LikeMatch, where '%' matches any run of characters and '_' exactly one, in three ways:
 * against a table of fixed cases, against the plain recursive rules below on random short strings,
 * and on patterns with many wildcards that the plain recursion would take exponential time on. The
 * table also pins down the edges: letter case matters, there is no escape character, a NUL ends
 * the text, and characters past the 255th are ignored.
 */
#include "engine/dataset/LikeMatch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The matcher's rules written as the plain recursion, to check the quadratic version
// against.
bool LikeReference(std::string_view t, std::string_view p) {
  // A pattern that is exactly "%" matches whatever text is left, even none. This test comes before
  // the empty-text one, so "" LIKE "%" is true while "" LIKE "%%" reaches p.empty() and is false.
  if (p == "%") return true;
  if (t.empty()) return p.empty();
  if (p.empty()) return false;
  // A leading '%' either matches nothing (drop it from the pattern) or swallows one more text
  // character (keep it). Trying both branches is what makes this exponential on many wildcards.
  if (p[0] == '%') return LikeReference(t, p.substr(1)) || LikeReference(t.substr(1), p);
  // Here t is known to be non-empty, so t[0] is in range. '_' or an equal character consumes one
  // character on each side.
  if (p[0] == '_' || p[0] == t[0]) return LikeReference(t.substr(1), p.substr(1));
  return false;
}

TEST(LikeMatchTest, LikeMatchTable) {
  struct Case {
    std::string Text;
    std::string Pattern;
    bool Match;
  };
  const std::vector<Case> cases = {
      {"Kalorie", "K%e", true},
      {"Kalorie", "k%", false},  // case matters
      {"Kalorie", "K%", true},
      {"Kalorie", "%rie", true},
      {"Kalorie", "%ri", false},
      {"Kalorie", "%lor%", true},
      {"Kalorie", "Kalorie", true},
      {"Kalorie", "Kalori", false},
      {"", "%", true},
      {"", "", true},
      {"a", "", false},
      {"", "_", false},
      {"a", "_", true},
      {"ab", "_", false},
      {"abc", "a_c", true},
      {"ac", "a_c", false},
      {"abc", "___", true},
      {"abc", "%_", true},
      {"abc", "_%_%_", true},
      {"ab", "_%_%_", false},
      {"50%", "50%", true},  // no escape: "%" is always a wildcard
      {"a", "%%", true},
      // An exhausted text meets only a pattern that is exactly "%".
      {"", "%%", false},
      {"a", "a%%", false},
      {"abc", "a%%", true},
      {std::string(255, 'a') + "b", "%b", false},  // past 255 characters nothing counts
      {std::string(255, 'a'), std::string(255, 'a') + "b", true},
      {std::string("ab\0c", 4), "ab", true},  // a NUL ends the text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LikeMatch(c.Text, c.Pattern), c.Match) << c.Text << " LIKE " << c.Pattern;
  }
}

TEST(LikeMatchTest, LikeMatchAgreesWithTheRecursiveRules) {
  // A fixed seed makes any failing pair reproducible from the message.
  std::mt19937 random(20240611);
  const char alphabet[] = "ab%_";
  // Builds a string of 0 to 7 characters, each drawn from the first count letters of alphabet.
  auto randomText = [&](const char* letters, int count) {
    std::string s(random() % 8, ' ');
    for (char& ch : s) ch = letters[random() % count];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    // Texts use only 'a' and 'b', while patterns also draw '%' and '_'.
    std::string text = randomText(alphabet, 2);
    std::string pattern = randomText(alphabet, 4);
    ASSERT_EQ(LikeMatch(text, pattern), LikeReference(text, pattern))
        << "'" << text << "' LIKE '" << pattern << "'";
  }
}

TEST(LikeMatchTest, LikeMatchStaysPolynomialOnManyWildcards) {
  // The plain recursion would take exponential time on these.
  EXPECT_FALSE(LikeMatch(std::string(200, 'a'), "%a%a%a%a%a%a%a%a%a%a%b"));
  EXPECT_TRUE(LikeMatch(std::string(200, 'a'), "%a%a%a%a%a%a%a%a%a%a%"));
  std::string wild;
  for (int i = 0; i < 127; ++i) wild += "%a";
  // The 127 "%a" pairs plus "b" make a pattern of exactly 255 characters, so the 'b' is still
  // counted. No 'a' of the text can match it.
  EXPECT_FALSE(LikeMatch(std::string(255, 'a'), wild + "b"));
  EXPECT_FALSE(LikeMatch(std::string(255, 'a'), std::string(254, '%') + "b"));
}

}  // namespace
