// The LALR(1) tables of one grammar, written by the table generator from the grammar's
// automaton. All numbers are signed 16-bit; indexes into YYA and YYG are 1-based, states
// 0-based, rules 1-based.
//   YYA   (symbol, action) pairs: action > 0 shift to that state, < 0 reduce by rule -action,
//         0 accept
//   YYG   (nonterminal, state) pairs: the gotos; nonterminals are negative (-1 is the
//         augmented start symbol)
//   YYD   per state: 0, or -r to reduce by rule r without looking at the lookahead
//   YYAL, YYAH, YYGL, YYGH  per state: first and last index of its actions and gotos
//         (first > last: none)
//   YYR   (length, nonterminal) per rule
// Terminal 0 is the end of the input, 256 the error token.
#pragma once

#include <cstddef>
#include <cstdint>

struct TParseTable {
  const int16_t* Data;
  size_t Count;  // number of int16 entries (pairs count twice)
};

struct TParseTables {
  TParseTable YYA, YYG, YYD, YYAL, YYAH, YYGL, YYGH, YYR;
};

// True when the tables are present and every index, state and rule they hold is in range.
bool ValidParseTables(const TParseTables& tables);
