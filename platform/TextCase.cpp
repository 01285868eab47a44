/*
 * Builds two 256-entry byte maps for Windows-1250 upper and lower case, once, on first use. Each
 * byte goes to its Unicode character, through ICU's case mapping, and back to a byte.
 * AnsiUpperCase and AnsiLowerCase then map text byte by byte.
 */
#include "platform/TextCase.h"

#include <unicode/uchar.h>

#include <array>
#include <vector>

#include "platform/CodePage.h"

namespace platform {

namespace {

struct CaseTables {
  std::array<unsigned char, 256> Upper{};
  std::array<unsigned char, 256> Lower{};
};

CaseTables BuildCaseTables() {
  // Reverse map from code point to byte; -1 marks code points that no byte produces.
  std::vector<int> byteOf(65536, -1);
  for (int b = 0; b < 256; ++b) byteOf[Cp1250ToUnicode(static_cast<unsigned char>(b))] = b;
  CaseTables t;
  for (int b = 0; b < 256; ++b) {
    UChar32 u = Cp1250ToUnicode(static_cast<unsigned char>(b));
    UChar32 up = u_toupper(u);
    UChar32 low = u_tolower(u);
    // A case partner beyond U+FFFF, or one without a byte, leaves the byte unchanged.
    t.Upper[b] = static_cast<unsigned char>(up < 65536 && byteOf[up] >= 0 ? byteOf[up] : b);
    t.Lower[b] = static_cast<unsigned char>(low < 65536 && byteOf[low] >= 0 ? byteOf[low] : b);
  }
  return t;
}

const CaseTables& Tables() {
  static const CaseTables tables = BuildCaseTables();
  return tables;
}

std::string Map(std::string_view text, const std::array<unsigned char, 256>& table) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  return out;
}

}  // namespace

std::string AnsiUpperCase(std::string_view text) {
  return Map(text, Tables().Upper);
}

std::string AnsiLowerCase(std::string_view text) {
  return Map(text, Tables().Lower);
}

}  // namespace platform
