/*
 * Checks the storage helpers shared across the engine: three-way comparison of integers and
 * floats, adding a trailing separator to a directory, splitting semicolon field lists into a
 * TStringList, and copying narrow text into a bounded UTF-16 buffer.
 */
#include "engine/storage/VorCommon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// CompareIntegers and CompareFloats return exactly -1, 0 or 1 rather than a difference, so extreme
// operands still give the right sign.
TEST(CommonTest, CompareIntegersAndFloats) {
  EXPECT_EQ(CompareIntegers(1, 2), -1);
  EXPECT_EQ(CompareIntegers(7, 7), 0);
  EXPECT_EQ(CompareIntegers(INT32_MIN, INT32_MAX), -1);  // A - B would overflow
  EXPECT_EQ(CompareIntegers(INT32_MAX, INT32_MIN), 1);
  // Record addresses are unsigned: the upper half of the range sorts last.
  EXPECT_EQ(CompareIntegers(uint32_t{0x80000000u}, uint32_t{1}), 1);
  EXPECT_EQ(CompareFloats(1.5, 2.5), -1);
  EXPECT_EQ(CompareFloats(2.5, 1.5), 1);
  // Negative and positive zero compare equal.
  EXPECT_EQ(CompareFloats(-0.0, 0.0), 0);
}

// A separator is added only when the last character is not already one, and "/" stays as it is.
TEST(CommonTest, IncludeTrailingBackslash) {
  EXPECT_EQ(IncludeTrailingBackslash("/data/ox"), "/data/ox/");
  EXPECT_EQ(IncludeTrailingBackslash("/data/ox/"), "/data/ox/");
  EXPECT_EQ(IncludeTrailingBackslash("/"), "/");
  EXPECT_EQ(IncludeTrailingBackslash("rel"), "rel/");
  // The current directory must not become the root directory.
  EXPECT_EQ(IncludeTrailingBackslash(""), "");
}

// Each case pairs an input with the exact items expected: pieces are not trimmed, empty pieces are
// kept, and an empty list gives no items at all.
TEST(CommonTest, SplitFieldList) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"Nazwa", {"Nazwa"}},
      {"DanieID;ProduktID", {"DanieID", "ProduktID"}},
      {" a ; b", {" a ", " b"}},
      {"a;;b", {"a", "", "b"}},
      {"a;", {"a", ""}},
      {";", {"", ""}},
  };
  for (const auto& [list, items] : cases) {
    TStringList target;
    // The stale item must be gone afterwards, which shows the target is cleared before it is
    // filled.
    target.Add("stale");
    SplitFieldList(list, target);
    EXPECT_EQ(target.Items(), items) << list;
  }
}

// Count is the buffer size in UTF-16 units, including the terminator. At most Count - 1 characters
// are written, then a zero. For example, "abc" with Count 3 writes "ab" and then a zero. A Count
// of zero or less writes nothing.
TEST(CommonTest, StringToWideBuffer) {
  const char16_t sentinel = u'#';
  struct Case {
    std::string Text;
    int Count;
    std::u16string Written;  // including the terminator; the rest keeps the sentinel
  };
  const std::vector<Case> cases = {
      {"abc", 10, std::u16string(u"abc\0", 4)},
      {"abc", 4, std::u16string(u"abc\0", 4)},
      {"abc", 3, std::u16string(u"ab\0", 3)},
      {"abc", 1, std::u16string(u"\0", 1)},
      {"abc", 0, u""},
      {"abc", -5, u""},
      {"", 3, std::u16string(u"\0", 1)},
      {"\xB9\xF3", 5, std::u16string(u"\u0105\u00F3\0", 3)},  // Windows-1250 letters
  };
  for (const Case& c : cases) {
    // The sentinel fill shows that nothing is written past the expected terminator.
    std::u16string buffer(12, sentinel);
    StringToWideBuffer(c.Text, buffer.data(), c.Count);
    std::u16string expected = c.Written + std::u16string(12 - c.Written.size(), sentinel);
    EXPECT_TRUE(buffer == expected) << c.Text << " count " << c.Count;
  }
}

}  // namespace
