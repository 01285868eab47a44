// The deterministic automaton of a scanner: built from the rules' patterns by subset
// construction over an NFA, then minimised. Each state keeps the list of rules that accept
// in it (all of them, in ascending order, not only the winner), because the runtime records
// every accepting position on its match stack.
#pragma once

#include <vector>

#include "LexFile.h"

namespace tablegen {

struct DfaTransition {
  CharSet Chars;
  int Target = 0;
};

struct DfaState {
  std::vector<int> Accepts;  // rule numbers (1-based), ascending
  std::vector<DfaTransition> Transitions;
};

struct Dfa {
  // States 2c and 2c + 1 start a token in start condition c, within a line and at the start
  // of a line.
  std::vector<DfaState> States;
  int StartConditions = 1;
};

// Raises InputError for a rule that matches the empty text.
Dfa BuildDfa(const LexFile& file, const std::string& fileName);

}  // namespace tablegen
