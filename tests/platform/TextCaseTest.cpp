#include "platform/TextCase.h"

#include <gtest/gtest.h>

TEST(TextCaseTest, Windows1250Letters) {
  // a-acute, a-ogonek, c-acute, e-ogonek, l-stroke, n-acute, o-acute, s-acute, z-acute, z-dot.
  const std::string lower = "abc\xE1\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF";
  const std::string upper = "ABC\xC1\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF";
  EXPECT_EQ(platform::AnsiUpperCase(lower), upper);
  EXPECT_EQ(platform::AnsiLowerCase(upper), lower);
  // Digits, punctuation, the sharp s and undefined bytes stay as they are.
  const std::string other = "09 _-!\xDF\x81\x98";
  EXPECT_EQ(platform::AnsiUpperCase(other), other);
  EXPECT_EQ(platform::AnsiLowerCase(other), other);
  EXPECT_EQ(platform::AnsiUpperCase(""), "");
}
