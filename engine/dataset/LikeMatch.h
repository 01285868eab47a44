// The LIKE matcher of filters. It keeps no state.
#pragma once

#include <string>

// LIKE: "%" any run of characters, "_" one character, everything else itself (case
// matters), no escape. Only the first 255 characters of each string, up to any NUL, count.
bool LikeMatch(const std::string& Text, const std::string& Pattern);
