// A scanner's lexical rules, read from its rules file:
//
//   %{ code copied to the top of the generated source %}
//   NAME   pattern            a named pattern, used as {NAME}
//   %s NAME ...               inclusive start conditions (rules without <...> apply too)
//   %x NAME ...               exclusive start conditions (only rules naming them apply)
//   %%
//   pattern        action     one rule per line, the pattern at the start of the line
//   <A,B>pattern   action     only in those start conditions; <*> in all
//   ^pattern       action     only at the start of a line
//   %%
//   code copied to the end of the generated source
//
// An action is a braced block (which may span lines), a single statement on the rest of the
// line, "|" (the next rule's action) or nothing (the text is skipped). Lines starting with
// "//" and blank lines are ignored in the first two sections. Rules are numbered from 1 in
// file order; the longest match wins, and on equal length the rule listed first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Regex.h"
#include "SourceText.h"

namespace tablegen {

struct LexRule {
  int Line = 0;
  std::string Pattern;
  std::unique_ptr<RegexNode> Tree;
  bool Anchored = false;
  std::vector<int> Conditions;  // start conditions it applies in
  std::string Action;
  int ActionLine = 0;
};

struct LexFile {
  std::string Prologue;
  int PrologueLine = 0;
  std::string Epilogue;
  int EpilogueLine = 0;
  std::vector<std::string> ConditionNames;  // [0] is INITIAL
  std::vector<bool> Exclusive;
  std::vector<LexRule> Rules;
};

LexFile ReadLexFile(const SourceText& source);

}  // namespace tablegen
