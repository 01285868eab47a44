// The value record that every parser stack entry carries: a token's text as its scanner
// rule left it, or what a reduction's action stored. The grammars build their real results
// through side effects of their actions, so a string is all the record holds.
#pragma once

#include <string>

struct YYSType {
  std::string yystring;
};
