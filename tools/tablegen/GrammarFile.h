// The parts of a grammar file that the parser tables need besides bison's automaton: the
// code blocks to copy (prologue "%{ ... %}" and the epilogue after the second "%%") and, for
// every rule in order, its left-hand side, its length and its action.
#pragma once

#include <string>
#include <vector>

#include "SourceText.h"

namespace tablegen {

struct GrammarRule {
  std::string Lhs;
  int Length = 0;
  bool HasAction = false;
  std::string Action;  // the code between the braces
  int ActionLine = 0;
};

struct GrammarFile {
  std::string Prologue;
  int PrologueLine = 0;
  std::string Epilogue;
  int EpilogueLine = 0;
  std::vector<GrammarRule> Rules;  // rule 1 first
};

// Refuses what the runtime cannot carry out: mid-rule actions, code blocks other than
// "%{ %}" in the declarations, GLR directives.
GrammarFile ReadGrammarFile(const SourceText& source);

// The action's code with $$ and $n replaced by the runtime's value stack; refuses typed
// ($<t>n), named ($name) and location (@n) references and $n outside 1..length.
std::string TranslateAction(const SourceText& source, const GrammarRule& rule);

}  // namespace tablegen
