#include "engine/index/KeyCollation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/Collation.h"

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
      // Case or accents in the shared length must not outrank a later letter: these three
      // (and the three after them, \xE4 is a-umlaut) were once a cycle.
      {"Ab", 2, "abc", 3, false, false, -1, -1},
      {"Ab", 2, "Aba", 3, false, false, -1, -1},
      {"Aba", 3, "abc", 3, false, false, -1, -1},
      {"\xE4"
       "b",
       2, "abc", 3, true, false, -1, 1},
      {"\xE4"
       "b",
       2,
       "\xE4"
       "ba",
       3, true, false, -1, -1},
      {"\xE4"
       "ba",
       3, "abc", 3, true, false, -1, 1},
      {"Apple", 5, "apricot", 7, false, false, -1, -1},
      {"apricot", 7, "Apple", 5, true, false, 1, 1},
      {"a", 1, "\xB9", 1, true, false, -1, -1},  // a < a-ogonek < b
      {"\xB9"
       "b",
       2, "ac", 2, true, false, 1, 1},  // a-ogonek is a letter of its own
      {"\xE4"
       "b",
       2, "ac", 2, true, false, -1, 1},                 // a-umlaut is an accented a
      {"abc", 3, "ab\xE4", 3, true, false, 1, -1},      // accent only after the letters
      {"ab\xE4", 3, "Ab\xE4", 3, false, false, -1, 1},  // case only after the accents
      {"\xE4"
       "bc",
       3, "ab", 2, true, true, 1, 1},  // partial still sees the accent
      {"Abc", 3, "ab", 2, true, true, 0, 0},
      {"Abc", 3, "ab", 2, false, true, 2, -1},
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

std::string RandomKey(std::mt19937& rng, const std::string& alphabet, size_t maxLength) {
  std::string s(std::uniform_int_distribution<size_t>(0, maxLength)(rng), ' ');
  for (char& c : s)
    c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
  return s;
}

// Text as it is typed: both cases, Polish letters and a-umlaut, digits, space, signs.
const std::string OrdinaryAlphabet =
    "aAbBcClLzZ01 -.,"
    "\xB9\xA5\xB3\xA3\xBF\xAF\xF3\xD3\xE4\xC4";
// Also bytes the collator ignores (a control, the soft hyphen) or expands (sharp s, the
// ellipsis), and the undefined 0x81.
const std::string OddAlphabet = OrdinaryAlphabet + "\x01\xAD\xDF\x85\x81";

int Ansi(const std::string& x, const std::string& y, bool caseInsensitive, bool partial) {
  return Sign(CompareAnsiKeys(x.data(), y.data(), static_cast<int>(x.size()),
                              static_cast<int>(y.size()), caseInsensitive, partial));
}

// Antisymmetry over all pairs, transitivity of < and of equality over random triples, and
// the partial flag as the whole comparison of the shared length.
TEST(KeyCollationTest, AnsiIsAStrictWeakOrder) {
  std::mt19937 rng(20261213);
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) keys.push_back(RandomKey(rng, OddAlphabet, 5));
  std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
  for (const bool ci : {false, true}) {
    for (const std::string& x : keys) {
      for (const std::string& y : keys) {
        const int c = Ansi(x, y, ci, false);
        ASSERT_EQ(c, -Ansi(y, x, ci, false)) << x << " / " << y << " ci " << ci;
        if (!ci) {
          ASSERT_EQ(c == 0, x == y) << x << " / " << y;
        }
        const size_t n = std::min(x.size(), y.size());
        ASSERT_EQ(Ansi(x, y, ci, true), Ansi(x.substr(0, n), y.substr(0, n), ci, false))
            << x << " / " << y << " ci " << ci;
        if (c == 0) {
          ASSERT_EQ(Ansi(x, y, ci, true), 0) << x << " / " << y;
        }
      }
    }
    for (int t = 0; t < 300000; ++t) {
      const std::string& x = keys[pick(rng)];
      const std::string& y = keys[pick(rng)];
      const std::string& z = keys[pick(rng)];
      const int xy = Ansi(x, y, ci, false);
      const int yz = Ansi(y, z, ci, false);
      if (xy <= 0 && yz <= 0) {
        ASSERT_EQ(Ansi(x, z, ci, false), std::min(xy, yz))
            << x << " / " << y << " / " << z << " ci " << ci;
      }
    }
  }
}

// A locate by a partial value starts where the value itself would sort: whatever begins
// with it (under the comparison's case rule) sorts at or after it.
TEST(KeyCollationTest, AnsiKeysBeginningWithAValueSortAfterIt) {
  std::mt19937 rng(7);
  for (int t = 0; t < 20000; ++t) {
    const std::string prefix = RandomKey(rng, OddAlphabet, 4);
    const std::string key = RandomKey(rng, OddAlphabet, 4) + RandomKey(rng, OddAlphabet, 4);
    for (const bool ci : {false, true}) {
      if (Ansi(key, prefix, ci, true) != 0 || key.size() < prefix.size()) continue;
      EXPECT_LE(Ansi(prefix, key, ci, false), 0) << prefix << " / " << key << " ci " << ci;
    }
    const std::string longer = prefix + key;
    EXPECT_EQ(Ansi(prefix, longer, false, true), 0) << prefix << " / " << longer;
  }
}

// On text that the collator neither ignores nor expands, the key order is the collator's
// order of the whole texts.
TEST(KeyCollationTest, AnsiAgreesWithTheCollatorOnOrdinaryText) {
  std::mt19937 rng(1250);
  for (int t = 0; t < 50000; ++t) {
    const std::string x = RandomKey(rng, OrdinaryAlphabet, 6);
    std::string y = RandomKey(rng, OrdinaryAlphabet, 6);
    if (t % 2 == 0) y = x.substr(0, y.size() % (x.size() + 1)) + y.substr(0, 2);
    for (const bool ci : {false, true}) {
      const int whole = Sign(platform::CollateAnsi(x.data(), static_cast<int>(x.size()), y.data(),
                                                   static_cast<int>(y.size()), ci));
      ASSERT_EQ(Ansi(x, y, ci, false), whole) << x << " / " << y << " ci " << ci;
    }
  }
}

}  // namespace

// Case-sensitive soASCII compares by memcmp; it must order as unsigned bytes do, shorter
// first on a tie, and let a prefix compare equal when partial. Random texts over a small
// alphabet (with bytes above 127 and NULs) meet every case often.
TEST(KeyCollationTest, CaseSensitiveAsciiIsUnsignedByteOrder) {
  std::mt19937 random(4242);
  const std::string alphabet("aAb\x00\x7F\x80\xFF", 7);
  auto text = [&] {
    std::string s(random() % 5, ' ');
    for (char& c : s) c = alphabet[random() % alphabet.size()];
    return s;
  };
  auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
  for (int i = 0; i < 20000; ++i) {
    const std::string a = text();
    const std::string b = text();
    const bool partial = random() % 2 == 0;
    const size_t n = std::min(a.size(), b.size());
    int expected = 0;
    for (size_t k = 0; k < n && expected == 0; ++k) {
      expected = sign(int{static_cast<unsigned char>(a[k])} - static_cast<unsigned char>(b[k]));
    }
    if (expected == 0 && !partial) expected = sign(static_cast<int>(a.size() - b.size()));
    EXPECT_EQ(sign(CompareAsciiKeys(a.data(), b.data(), static_cast<int>(a.size()),
                                    static_cast<int>(b.size()), false, partial)),
              expected)
        << i;
  }
}
