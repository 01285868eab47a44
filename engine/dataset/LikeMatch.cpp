#include "engine/dataset/LikeMatch.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr size_t LikeMaxLength = 255;

// The part of a LIKE operand that counts: up to the first NUL, at most 255 characters.
std::string_view LikeOperand(const std::string& s) {
  std::string_view view(s.c_str());
  return view.substr(0, std::min(view.size(), LikeMaxLength));
}

}  // namespace

// The rules, read as a recursion on (text suffix, pattern suffix): a pattern that is just
// "%" matches anything; an exhausted text matches only an exhausted pattern; "%" matches
// the rest of the pattern here or swallows one text character; "_" takes one character;
// any other character must be equal. Solved bottom-up over all suffix pairs, which gives
// the recursion's answers in quadratic time instead of exponential time.
bool LikeMatch(const std::string& Text, const std::string& Pattern) {
  std::string_view t = LikeOperand(Text);
  std::string_view p = LikeOperand(Pattern);
  const size_t n = t.size();
  const size_t m = p.size();
  // below[j]: text suffix i + 1 against pattern suffix j; here[j]: text suffix i.
  std::vector<char> below(m + 1), here(m + 1);
  for (size_t i = n + 1; i-- > 0;) {
    for (size_t j = m + 1; j-- > 0;) {
      bool match;
      if (j + 1 == m && p[j] == '%') {
        match = true;
      } else if (i == n) {
        match = j == m;
      } else if (j == m) {
        match = false;
      } else if (p[j] == '%') {
        match = here[j + 1] || below[j];
      } else {
        match = (p[j] == '_' || p[j] == t[i]) && below[j + 1];
      }
      here[j] = match;
    }
    std::swap(here, below);
  }
  return below[0];
}
