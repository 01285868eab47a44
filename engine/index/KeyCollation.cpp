#include "engine/index/KeyCollation.h"

#include <algorithm>
#include <cstring>

#include "platform/Collation.h"

namespace {

int FinishKeyCompare(int result, int Len1, int Len2, bool Partial) {
  if (result == 0 && !Partial) return Len1 < Len2 ? -1 : (Len1 > Len2 ? 1 : 0);
  return result;
}

int Order(int a, int b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

// Levels, each deciding only when all before it tie: the letters of the shared length
// (primary weights), then the length, then accents (secondary), then case (tertiary). Asking
// the collator about the shared length alone would let a case or accent difference there
// outrank a letter further on ("abc" < "Ab" < "Aba" < "abc", a cycle), and a tree cannot hold
// keys in a cyclic order. Byte by byte over the weights keeps this a strict weak order and off
// the collator; it orders as the collator does wherever letters differ.
int CompareAnsiKeys(const char* S1, const char* S2, int Len1, int Len2, bool CaseInsensitive,
                    bool Partial) {
  const platform::AnsiWeights& w = platform::AnsiCollationWeights();
  const int n = std::max(0, std::min(Len1, Len2));
  const auto* a = reinterpret_cast<const unsigned char*>(S1);
  const auto* b = reinterpret_cast<const unsigned char*>(S2);
  int secondary = 0;
  int tertiary = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned char x = a[i];
    const unsigned char y = b[i];
    if (x == y) continue;
    if (w.Primary[x] != w.Primary[y]) return Order(w.Primary[x], w.Primary[y]);
    if (secondary == 0) secondary = Order(w.Secondary[x], w.Secondary[y]);
    // Distinct bytes always differ here, so the first difference decides.
    if (tertiary == 0) tertiary = Order(w.Tertiary[x], w.Tertiary[y]);
  }
  if (!Partial && Len1 != Len2) return Order(Len1, Len2);
  if (secondary != 0 || CaseInsensitive) return secondary;
  return tertiary;
}

int CompareAsciiKeys(const char* S1, const char* S2, int Len1, int Len2, bool CaseInsensitive,
                     bool Partial) {
  int n = std::max(0, std::min(Len1, Len2));
  if (!CaseInsensitive && n > 0 && S1 != nullptr && S2 != nullptr) {
    // Byte order: memcmp decides as the collation's loop would.
    const int c = std::memcmp(S1, S2, static_cast<size_t>(n));
    return FinishKeyCompare(c < 0 ? -1 : (c > 0 ? 1 : 0), Len1, Len2, Partial);
  }
  return FinishKeyCompare(platform::CollateAscii(S1, n, S2, n, CaseInsensitive), Len1, Len2,
                          Partial);
}
