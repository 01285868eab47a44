// The compiled-in automaton of one scanner, written by the table generator from a scanner's
// lexical rules. State s owns the entries [Lo, Hi) of the three lists:
//   Marks       rules whose current length is recorded on entering s
//   Matches     rules that accept in s, in ascending rule number
//   Transitions disjoint 256-bit character sets, each with a target state
// States 2c and 2c + 1 start a token in start condition c, within a line and at the start
// of a line. Rule numbers are 1-based. The character 0 is in no set: it stands for the end
// of the input.
#pragma once

#include <cstddef>
#include <cstdint>

struct TLexTransition {
  uint32_t Chars[8];  // bit (c & 31) of Chars[c >> 5] is set when c belongs to the set
  int32_t Target;
  bool Contains(unsigned char c) const { return (Chars[c >> 5] >> (c & 31)) & 1u; }
};

struct TLexState {
  int32_t MarkLo, MarkHi;
  int32_t MatchLo, MatchHi;
  int32_t TransLo, TransHi;
};

struct TLexTables {
  const TLexState* States;
  size_t StateCount;
  const uint16_t* Marks;
  size_t MarkCount;
  const uint16_t* Matches;
  size_t MatchCount;
  const TLexTransition* Transitions;
  size_t TransitionCount;
  int32_t StartConditions;  // number of start conditions, INITIAL included
};

// True when every range and target lies within the tables and the start states exist.
bool ValidLexTables(const TLexTables& tables);
