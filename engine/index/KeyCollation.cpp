#include "engine/index/KeyCollation.h"

#include <algorithm>

#include "platform/Collation.h"

namespace {

int FinishKeyCompare(int result, int Len1, int Len2, bool Partial) {
  if (result == 0 && !Partial) return Len1 < Len2 ? -1 : (Len1 > Len2 ? 1 : 0);
  return result;
}

}  // namespace

int CompareAnsiKeys(const char* S1, const char* S2, int Len1, int Len2, bool CaseInsensitive,
                    bool Partial) {
  int n = std::max(0, std::min(Len1, Len2));
  return FinishKeyCompare(platform::CollateAnsi(S1, n, S2, n, CaseInsensitive), Len1, Len2,
                          Partial);
}

int CompareAsciiKeys(const char* S1, const char* S2, int Len1, int Len2, bool CaseInsensitive,
                     bool Partial) {
  int n = std::max(0, std::min(Len1, Len2));
  return FinishKeyCompare(platform::CollateAscii(S1, n, S2, n, CaseInsensitive), Len1, Len2,
                          Partial);
}
