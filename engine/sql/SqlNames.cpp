#include "engine/sql/SqlNames.h"

#include <array>

namespace {

// Windows-1250 upper-case map: ASCII, the letters of 0x8A-0x9F and 0xA3-0xBF whose pairs lie
// 16 apart or in the table below, and the Latin-1 style block 0xE0-0xFE (not the division
// sign 0xF7) which lies 32 above 0xC0-0xDE.
std::array<unsigned char, 256> MakeUpperMap() {
  std::array<unsigned char, 256> map{};
  for (int c = 0; c < 256; ++c) map[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) map[c] = static_cast<unsigned char>(c - 32);
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) map[c] = static_cast<unsigned char>(c - 32);
  // s caron, s acute, t caron, z caron, z acute
  for (int c : {0x9A, 0x9C, 0x9D, 0x9E, 0x9F}) map[c] = static_cast<unsigned char>(c - 16);
  map[0xB3] = 0xA3;  // l stroke
  map[0xB9] = 0xA5;  // a ogonek
  map[0xBA] = 0xAA;  // s cedilla
  map[0xBF] = 0xAF;  // z dot
  map[0xBE] = 0xBC;  // l caron
  return map;
}

const std::array<unsigned char, 256>& UpperMap() {
  static const std::array<unsigned char, 256> map = MakeUpperMap();
  return map;
}

}  // namespace

std::string_view StripNameBrackets(std::string_view name) {
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
    return name.substr(1, name.size() - 2);
  return name;
}

bool SameSqlName(std::string_view a, std::string_view b) {
  a = StripNameBrackets(a);
  b = StripNameBrackets(b);
  if (a.size() != b.size()) return false;
  const auto& map = UpperMap();
  for (size_t i = 0; i < a.size(); ++i)
    if (map[static_cast<unsigned char>(a[i])] != map[static_cast<unsigned char>(b[i])])
      return false;
  return true;
}

std::string UpperSqlName(std::string_view name) {
  const auto& map = UpperMap();
  std::string out(name);
  for (char& c : out) c = static_cast<char>(map[static_cast<unsigned char>(c)]);
  return out;
}

std::string FileAliasOf(std::string_view path) {
  const size_t slash = path.find_last_of("\\/:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}
