// The collations index trees compare string key fields with, one per table sort order.
#pragma once

#include "engine/schema/SortOrder.h"

// Key collations, strict weak orders: the first min(Len1, Len2) characters decide; when they
// are equal the shorter key sorts first, unless Partial, which lets a prefix compare equal.
// Only the given lengths are read.
using TCompareKeysFunc = int (*)(const char*, const char*, int, int, bool, bool);
// Sort order 0, soANSI: the Polish collation's letters over the shared length decide first,
// then the length, then accents, then (unless CaseInsensitive) case. Whole and
// case-sensitive, only equal bytes compare equal.
int CompareAnsiKeys(const char* S1, const char* S2, int Len1, int Len2, bool CaseInsensitive,
                    bool Partial);
// Sort order 1, soASCII.
int CompareAsciiKeys(const char* S1, const char* S2, int Len1, int Len2, bool CaseInsensitive,
                     bool Partial);

// CompareAsciiKeys for soASCII; CompareAnsiKeys otherwise (also the default before a table
// has a sort order of its own).
inline TCompareKeysFunc SortFunctionFor(TSortOrder order) {
  return order == soASCII ? &CompareAsciiKeys : &CompareAnsiKeys;
}
