// The engine's two collations of Windows-1250 text. soANSI compares through ICU with a
// pinned Polish collation, so index order never depends on the machine's locale; letter
// case is ignored by collator strength. soASCII compares bytes (case folded for ASCII
// letters only, folded to upper case as the class library's CompareText does, so "_" sorts
// after the letters). Both compare the whole of both texts and return <0, 0 or >0; a
// negative length means a NUL-terminated text.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

int CollateAnsi(const char* s1, int len1, const char* s2, int len2, bool caseInsensitive);
int CollateAscii(const char* s1, int len1, const char* s2, int len2, bool caseInsensitive);

// The weight of every Windows-1250 byte under the same Polish collation, one table per
// strength, for comparisons that must be fast and must order keys consistently (index keys).
// Each table ranks the byte's character among all 256 as the collator does at that strength
// alone: characters it calls equal share a rank, so Primary[a] == Primary[A] ==
// Primary[a with umlaut], while a-ogonek, a letter of its own in Polish, ranks between a and
// b. Secondary separates accents, not case. Tertiary also separates case, and breaks the
// remaining ties by byte value, so no two bytes share a tertiary weight. Characters the
// collator ignores (controls, the soft hyphen) weigh least.
struct AnsiWeights {
  std::array<uint8_t, 256> Primary;
  std::array<uint8_t, 256> Secondary;
  std::array<uint8_t, 256> Tertiary;
};
// Built once from the collator; throws when the Polish collation is missing.
const AnsiWeights& AnsiCollationWeights();

}  // namespace platform
