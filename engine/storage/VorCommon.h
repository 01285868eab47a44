// Small helpers shared by the engine's units: number comparisons, environment texts for the
// catalogue, path and field-list texts. None of them keeps state. Helpers that serve one layer
// live with their users instead: key collations in the index layer, field core sizes with the
// field types, the header size check with the table header, LIKE with the filters.
#pragma once

#include <cstdint>
#include <string>

#include "platform/StringList.h"

// -1, 0 or 1. Wide arguments, so that record addresses (unsigned 32-bit) and signed values
// both order correctly and no difference can overflow.
int CompareIntegers(int64_t A, int64_t B);
int CompareFloats(double A, double B);

std::string CurrentUserName();
std::string CurrentComputerName();
std::string OSDescription();
std::string LastErrorText();

// The path with a trailing path delimiter; an empty path (the current directory) stays
// empty, so that a relative name never turns into one in the root directory.
std::string IncludeTrailingBackslash(const std::string& Path);
// Milliseconds, wrapping at 2^32.
uint32_t ElapsedTicks();

// "A;B;C" into items, blanks kept; an empty list gives no items.
void SplitFieldList(const std::string& List, TStringList& Target);

// S as a zero-terminated UTF-16 string in a buffer of Count units, cut to Count - 1
// characters; nothing is written when Count <= 0.
void StringToWideBuffer(const std::string& S, char16_t* Buffer, int Count);
