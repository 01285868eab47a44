/*
 * Checks the Windows-1250 conversions: bytes to UTF-8 and back, the single byte to UTF-16 lookup,
 * the lenient UTF-8 decoder that writes '?' for anything it cannot map, and the strict
 * TryUtf8ToCp1250 that reports where it stopped. The tests share no state except inside
 * ConcurrentUse, where each thread writes only its own failure counter.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace platform;

// Converting each byte alone catches any byte whose UTF-8 form decodes to a different byte. The
// second pass over all 256 bytes in one string also catches decoder state carried from one
// character into the next.
TEST(CodePageTest, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    std::string utf8 = Cp1250ToUtf8(one);
    EXPECT_EQ(Utf8ToCp1250(utf8), one) << "byte " << b;
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1250(Cp1250ToUtf8(all)), all);
}

TEST(CodePageTest, EveryByteHasItsOwnCharacter) {
  // One flag per BMP code unit, so a repeat proves that two bytes share a character, which would
  // leave the reverse mapping ambiguous.
  std::vector<bool> seen(65536, false);
  for (int b = 0; b < 256; ++b) {
    char16_t u = Cp1250ToUnicode(static_cast<unsigned char>(b));
    EXPECT_FALSE(seen[u]) << "byte " << b;
    seen[u] = true;
    if (b < 0x80) {
      EXPECT_EQ(u, b);
    }
  }
}

// Each case is checked three ways: the byte's UTF-16 value, its UTF-8 form, and decoding that form
// back to the same byte.
TEST(CodePageTest, PolishLetters) {
  struct Case {
    unsigned char byte;
    char16_t unicode;
    const char* utf8;
  };
  const Case cases[] = {
      {0xB9, u'ą', "ą"}, {0xA5, u'Ą', "Ą"},           {0xE6, u'ć', "ć"}, {0xC6, u'Ć', "Ć"},
      {0xEA, u'ę', "ę"}, {0xCA, u'Ę', "Ę"},           {0xB3, u'ł', "ł"}, {0xA3, u'Ł', "Ł"},
      {0xF1, u'ń', "ń"}, {0xD1, u'Ń', "Ń"},           {0xF3, u'ó', "ó"}, {0xD3, u'Ó', "Ó"},
      {0x9C, u'ś', "ś"}, {0x8C, u'Ś', "Ś"},           {0x9F, u'ź', "ź"}, {0x8F, u'Ź', "Ź"},
      {0xBF, u'ż', "ż"}, {0xAF, u'Ż', "Ż"},           {0x80, u'€', "€"}, {0x84, u'„', "„"},
      {0x94, u'”', "”"}, {0xA0, u'\u00A0', "\u00A0"},
  };
  for (const Case& c : cases) {
    std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(Cp1250ToUnicode(c.byte), c.unicode) << std::hex << int(c.byte);
    EXPECT_EQ(Cp1250ToUtf8(byte), c.utf8) << std::hex << int(c.byte);
    EXPECT_EQ(Utf8ToCp1250(c.utf8), byte) << std::hex << int(c.byte);
  }
  // Whole words mix ASCII with multibyte output, so a converter that only works byte by byte in
  // isolation would still fail here.
  EXPECT_EQ(Cp1250ToUtf8("Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"), "Zażółć gęślą jaźń");
  EXPECT_EQ(Utf8ToCp1250("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"), "ZA\xAF\xD3\xA3\xC6 G\xCA\x8CL\xA5 JA\x8F\xD1");
}

// An unassigned byte becomes the C1 control with the same value. For U+0080 to U+00BF, UTF-8 is
// 0xC2 followed by the code point itself, so 0x81 gives C2 81.
TEST(CodePageTest, UndefinedBytesMapToC1Controls) {
  for (unsigned char b : {0x81, 0x83, 0x88, 0x90, 0x98}) {
    EXPECT_EQ(Cp1250ToUnicode(b), static_cast<char16_t>(b));
    std::string expected = {static_cast<char>(0xC2), static_cast<char>(b)};
    EXPECT_EQ(Cp1250ToUtf8(std::string(1, static_cast<char>(b))), expected);
  }
}

TEST(CodePageTest, UnrepresentableCharactersBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCp1250("€"), "\x80");
  EXPECT_EQ(Utf8ToCp1250("中"), "?");
  EXPECT_EQ(Utf8ToCp1250("a中b"), "a?b");
  EXPECT_EQ(Utf8ToCp1250("ñ"), "?");       // Spanish, not in Windows-1250
  EXPECT_EQ(Utf8ToCp1250("😀x"), "?x");     // beyond the BMP
  // U+0080 has no byte of its own, because 0x80 holds the euro sign.
  EXPECT_EQ(Utf8ToCp1250("\u0080"), "?");  // a C1 control that is a defined byte's neighbour
  EXPECT_EQ(Utf8ToCp1250("?"), "?");
}

TEST(CodePageTest, MalformedUtf8BecomesQuestionMarks) {
  // A truncated but well-started sequence gives a single '?' (E2 82 then 'z'). Lead bytes that can
  // never begin a valid sequence give one '?' per byte.
  EXPECT_EQ(Utf8ToCp1250("a\x80z"), "a?z");          // stray continuation byte
  EXPECT_EQ(Utf8ToCp1250("a\xC4"), "a?");            // truncated at the end
  EXPECT_EQ(Utf8ToCp1250("\xC4z"), "?z");            // truncated before ASCII
  EXPECT_EQ(Utf8ToCp1250("\xE2\x82z"), "?z");        // truncated 3-byte sequence
  EXPECT_EQ(Utf8ToCp1250("\xC0\xB9"), "??");         // overlong lead byte
  EXPECT_EQ(Utf8ToCp1250("\xE0\x80\x80"), "???");    // overlong 3-byte form
  EXPECT_EQ(Utf8ToCp1250("\xED\xA0\x80"), "???");    // a surrogate
  EXPECT_EQ(Utf8ToCp1250("\xF5\x80"), "??");         // beyond U+10FFFF
  // 0xFF is replaced alone, and C4 85 still decodes as 'ą', which gives 0xB9.
  EXPECT_EQ(Utf8ToCp1250("\xFF\xC4\x85"), "?\xB9");  // a bad byte does not eat the next
}

TEST(CodePageTest, EmptyAndAscii) {
  EXPECT_EQ(Cp1250ToUtf8(""), "");
  EXPECT_EQ(Utf8ToCp1250(""), "");
  std::string ascii;
  for (int c = 0; c < 128; ++c) ascii += static_cast<char>(c);
  EXPECT_EQ(Cp1250ToUtf8(ascii), ascii);
  EXPECT_EQ(Utf8ToCp1250(ascii), ascii);
  // The length is given explicitly, so the converter must follow the string's size and not stop at
  // the NUL.
  std::string withNul("a\0b", 3);
  EXPECT_EQ(Cp1250ToUtf8(withNul), withNul);
}

TEST(CodePageTest, ConcurrentUse) {
  std::vector<std::thread> threads;
  // Sized before the threads start so the vector never reallocates. Each element is written by one
  // thread and read only after join.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        if (Utf8ToCp1250(Cp1250ToUtf8("\xB9\xEA\x9C")) != "\xB9\xEA\x9C") ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

// badOffset is a byte offset into the UTF-8 input. In "ą\x80" the 'ą' takes two bytes, so the bad
// byte is at offset 2. Unlike the lenient decoder, U+0081 is accepted here because byte 0x81 maps
// to it.
TEST(CodePageTest, StrictConversionStopsAtTheFirstCharacterWithoutAForm) {
  struct Case {
    const char* utf8;
    bool ok;
    const char* cp1250;  // when ok
    size_t badOffset;    // when not
  };
  const Case cases[] = {
      {"", true, "", 0},
      {"Żółć ?", true, "\xAF\xF3\xB3\xE6 ?", 0},
      {"€\u0081", true, "\x80\x81", 0},
      {"ab中", false, nullptr, 2},
      {"ñ", false, nullptr, 0},
      {"x😀", false, nullptr, 1},
      {"ą\x80", false, nullptr, 2},
      {"a\xC4", false, nullptr, 1},
  };
  for (const Case& c : cases) {
    std::string out;
    // 99 matches no expected offset, so an offset that was never written shows up as a failure.
    size_t bad = 99;
    ASSERT_EQ(TryUtf8ToCp1250(c.utf8, out, bad), c.ok) << c.utf8;
    if (c.ok) {
      EXPECT_EQ(out, c.cp1250) << c.utf8;
    } else {
      EXPECT_EQ(bad, c.badOffset) << c.utf8;
    }
  }
}
