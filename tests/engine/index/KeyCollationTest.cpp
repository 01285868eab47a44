#include "engine/index/KeyCollation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int Sign(int v) {
  return (v > 0) - (v < 0);
}

TEST(KeyCollationTest, KeyCollations) {
  struct Case {
    const char* S1;
    int Len1;
    const char* S2;
    int Len2;
    bool CaseInsensitive;
    bool Partial;
    int Ansi;  // expected sign
    int Ascii;
  };
  const std::vector<Case> cases = {
      {"abc", 3, "abcd", 4, false, false, -1, -1},  // shorter first
      {"abc", 3, "abcd", 4, false, true, 0, 0},     // a prefix is equal when partial
      {"abcd", 4, "abc", 3, false, false, 1, 1},
      {"abcd", 4, "abc", 3, false, true, 0, 0},
      {"abc", 3, "abd", 3, false, false, -1, -1},
      {"abc", 3, "abd", 3, false, true, -1, -1},  // partial never hides a difference
      {"b", 1, "abc", 3, false, false, 1, 1},     // the characters decide before the length
      {"abX", 2, "abY", 2, false, false, 0, 0},   // only the given lengths count
      {"abX", 3, "ab", 2, false, false, 1, 1},
      {"", 0, "a", 1, false, false, -1, -1},
      {"", 0, "a", 1, false, true, 0, 0},
      {"ABC", 3, "abc", 3, true, false, 0, 0},
      {"Zupa", 4, "zupa", 4, true, false, 0, 0},
      {"ABC", 3, "abc", 3, false, false, 2, -1},    // 2: non-zero, sign left to the collator
      {"\xB9", 1, "b", 1, false, false, -1, 1},     // Polish a-ogonek sorts before b in soANSI only
      {"\xA5Z", 2, "\xB9z", 2, true, false, 0, 2},  // its case ignored by soANSI alone
  };
  for (const Case& c : cases) {
    int ansi = CompareAnsiKeys(c.S1, c.S2, c.Len1, c.Len2, c.CaseInsensitive, c.Partial);
    int ascii = CompareAsciiKeys(c.S1, c.S2, c.Len1, c.Len2, c.CaseInsensitive, c.Partial);
    std::string what = std::string(c.S1) + " / " + c.S2;
    if (c.Ansi == 2) {
      EXPECT_NE(ansi, 0) << what;
    } else {
      EXPECT_EQ(Sign(ansi), c.Ansi) << what;
    }
    if (c.Ascii == 2) {
      EXPECT_NE(ascii, 0) << what;
    } else {
      EXPECT_EQ(Sign(ascii), c.Ascii) << what;
    }
  }
  TCompareKeysFunc chosen = CompareAsciiKeys;
  EXPECT_LT(chosen("a", "b", 1, 1, false, false), 0);
}

}  // namespace
