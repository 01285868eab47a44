// Patterns of lexical rules, parsed into a small syntax tree over 8-bit character sets.
//   x  "text"  [a-z]  [^...]  .  \n \t \r \f \v \a \b \\ \xHH \ooo  {NAME}
//   (r)  rs  r|s  r*  r+  r?  r{n}  r{n,}  r{n,m}
// "." is every character but the line feed. The character 0 belongs to no set: it marks the
// end of the input. Trailing context ("/", "$") is not supported.
#pragma once

#include <bitset>
#include <map>
#include <memory>
#include <string>

namespace tablegen {

using CharSet = std::bitset<256>;

struct RegexNode {
  enum class Kind { Set, Concat, Alt, Star, Plus, Optional };
  Kind Type = Kind::Set;
  CharSet Chars;  // for Set
  std::unique_ptr<RegexNode> Left, Right;

  std::unique_ptr<RegexNode> Clone() const;
};

// Named patterns of the definitions section.
using RegexMacros = std::map<std::string, std::string>;

// Parses one pattern; `anchored` tells whether it began with "^" (only allowed when
// allowAnchor). Raises InputError naming where with the given prefix ("file:line").
std::unique_ptr<RegexNode> ParseRegex(const std::string& pattern, const RegexMacros& macros,
                                      const std::string& where, bool allowAnchor, bool& anchored);

}  // namespace tablegen
