/*
 * Interprets generated LALR(1) tables. For each state, YYD gives a default action. YYA pairs,
 * chosen through the YYAL/YYAH ranges, map a token to a shift (positive state) or a reduction
 * (negative rule). YYG pairs map a reduced left side to the next state. yyparse_tables keeps
 * parallel state and value stacks and moves between push, next-action, error and recovery steps;
 * an action can end or divert the parse through yyflag.
 */
#include "engine/sql/CustomParser.h"

#include "engine/sql/MiraError.h"

namespace {

// One table entry by a 0-based position; callers have checked the range.
int32_t At(const TParseTable& table, size_t i) {
  return table.Data[i];
}

// The action of a state for a symbol through the 1-based pair range [lo, hi] of YYA or YYG.
bool FindPair(const TParseTable& pairs, int32_t lo, int32_t hi, int32_t symbol, int32_t& result) {
  for (int32_t i = lo; i <= hi; ++i) {
    // Pair i sits at entries 2(i - 1), the symbol, and 2(i - 1) + 1, the value; pair 3, for
    // example, is read from entries 4 and 5. The first match wins.
    if (At(pairs, 2 * static_cast<size_t>(i - 1)) == symbol) {
      result = At(pairs, 2 * static_cast<size_t>(i - 1) + 1);
      return true;
    }
  }
  return false;
}

[[noreturn]] void DamagedTables() {
  throw EMiraError("Parser resources not found");
}

}  // namespace

bool ValidParseTables(const TParseTables& t) {
  const TParseTable* all[] = {&t.YYA, &t.YYG, &t.YYD, &t.YYAL, &t.YYAH, &t.YYGL, &t.YYGH, &t.YYR};
  for (const TParseTable* table : all)
    if (table->Data == nullptr && table->Count != 0) return false;
  const size_t states = t.YYD.Count;
  if (states == 0 || t.YYAL.Count != states || t.YYAH.Count != states || t.YYGL.Count != states ||
      t.YYGH.Count != states)
    return false;
  // YYA, YYG and YYR are flat symbol/value pairs, so each must have an even length.
  if (t.YYA.Count % 2 != 0 || t.YYG.Count % 2 != 0 || t.YYR.Count % 2 != 0) return false;
  const int32_t actions = static_cast<int32_t>(t.YYA.Count / 2);
  const int32_t gotos = static_cast<int32_t>(t.YYG.Count / 2);
  const int32_t rules = static_cast<int32_t>(t.YYR.Count / 2);
  auto validState = [&](int32_t s) { return s >= 0 && static_cast<size_t>(s) < states; };
  auto validRule = [&](int32_t r) { return r >= 1 && r <= rules; };
  auto validRange = [](int32_t lo, int32_t hi, int32_t count) {
    // lo > hi is an empty range, which a state without entries uses.
    return lo > hi || (lo >= 1 && hi <= count);
  };
  for (size_t s = 0; s < states; ++s) {
    if (!validRange(At(t.YYAL, s), At(t.YYAH, s), actions) ||
        !validRange(At(t.YYGL, s), At(t.YYGH, s), gotos))
      return false;
    const int32_t d = At(t.YYD, s);
    // A default action is either 0 (look the token up in YYA) or a valid reduction; a default
    // shift is refused.
    if (d > 0 || (d < 0 && !validRule(-d))) return false;
  }
  for (int32_t i = 0; i < actions; ++i) {
    const int32_t act = At(t.YYA, 2 * static_cast<size_t>(i) + 1);
    if ((act > 0 && !validState(act)) || (act < 0 && !validRule(-act))) return false;
  }
  for (int32_t i = 0; i < gotos; ++i) {
    // Goto symbols must be negative, like the left sides in YYR, and their targets must be states.
    if (At(t.YYG, 2 * static_cast<size_t>(i)) >= 0 ||
        !validState(At(t.YYG, 2 * static_cast<size_t>(i) + 1)))
      return false;
  }
  for (int32_t r = 0; r < rules; ++r) {
    const int32_t length = At(t.YYR, 2 * static_cast<size_t>(r));
    // A rule's length must stay below StackDepth, and its left side must be negative so that it
    // can match a goto symbol.
    if (length < 0 || length >= TCustomParser::StackDepth ||
        At(t.YYR, 2 * static_cast<size_t>(r) + 1) >= 0)
      return false;
  }
  return true;
}

int32_t TCustomParser::NextToken() {
  for (;;) {
    int32_t token = yylexer->yylex();
    // Negative tokens are taken as the end of the input; tokens in the layout range are skipped.
    if (token < 0) token = 0;
    if (token < yyLayoutFirst || token > yyLayoutLast) return token;
  }
}

int TCustomParser::yyparse_tables(const TParseTables& t, bool checked) {
  if (!checked && !ValidParseTables(t)) DamagedTables();
  if (yylexer == nullptr) throw EMiraError("Parser has no scanner");

  // Both stacks are 1-based with entry 0 unused, hence StackDepth + 1 entries.
  std::vector<int32_t> yys(StackDepth + 1);
  yyv.assign(StackDepth + 1, YYSType{});
  yychar = -1;
  yynerrs = 0;
  yyerrflag = 0;
  yysp = 0;
  yydebug = false;
  int32_t state = 0;

  enum class Step { Push, Next, Error, Recover };
  Step step = Step::Push;
  for (;;) {
    switch (step) {
      case Step::Push:
        if (++yysp > StackDepth) {
          yyerror("yyparse stack overflow");
          return 1;
        }
        yys[yysp] = state;
        yyv[yysp] = yyval;
        step = Step::Next;
        break;

      case Step::Next: {
        const int32_t defaultAction = At(t.YYD, state);
        // A lookahead is read only when the state has no default action, so a default reduction
        // never reads ahead.
        if (defaultAction == 0 && yychar < 0) {
          yychar = NextToken();
          if (yychar == yyIllegalToken) {
            step = Step::Error;
            break;
          }
        }
        int32_t action = defaultAction;
        if (action == 0 && !FindPair(t.YYA, At(t.YYAL, state), At(t.YYAH, state), yychar, action)) {
          step = Step::Error;
          break;
        }
        // A shift pushes the new state with the scanner's value for the token; each shift made
        // during recovery counts yyerrflag down.
        if (action > 0) {
          state = action;
          yychar = -1;
          yyval = yylexer->yylval;
          if (yyerrflag > 0) --yyerrflag;
          step = Step::Push;
          break;
        }
        // Action 0 found in YYA means the input is accepted.
        if (action == 0) return 0;

        const int32_t rule = -action;
        // yyflag is cleared first, so only a request made by this action is acted on.
        yyflag = 0;
        yyaction(rule);
        const int32_t length = At(t.YYR, 2 * static_cast<size_t>(rule - 1));
        const int32_t lhs = At(t.YYR, 2 * static_cast<size_t>(rule - 1) + 1);
        // The pop must leave at least the bottom entry; otherwise the tables and the stack
        // disagree.
        if (length >= yysp) DamagedTables();
        yysp -= length;
        // The state uncovered by the pop selects the goto for the rule's left side; Push then
        // stores that state with yyval.
        const int32_t uncovered = yys[yysp];
        if (!FindPair(t.YYG, At(t.YYGL, uncovered), At(t.YYGH, uncovered), lhs, state))
          DamagedTables();
        switch (yyflag) {
          case 1:
            return 0;
          case 2:
            return 1;
          case 3:
            step = Step::Recover;
            break;
          default:
            step = Step::Push;
            break;
        }
        break;
      }

      case Step::Error:
        // While recovering, no message is recorded, so only the first error of a cascade is
        // reported.
        if (yyerrflag == 0) yyerror("syntax error");
        step = Step::Recover;
        break;

      case Step::Recover:
        if (yyerrflag == 0) ++yynerrs;
        // For a fresh error, states are popped until one shifts ErrorToken, and its target is
        // pushed. An empty stack ends the parse.
        if (yyerrflag <= 2) {
          yyerrflag = 3;
          int32_t target = 0;
          while (yysp > 0 && !(FindPair(t.YYA, At(t.YYAL, yys[yysp]), At(t.YYAH, yys[yysp]),
                                        ErrorToken, target) &&
                               target > 0))
            --yysp;
          if (yysp == 0) return 1;
          state = target;
          step = Step::Push;
          break;
        }
        // While still recovering, the offending lookahead is dropped and the same state tries the
        // next token; at the end of the input the parse ends instead.
        if (yychar == 0) return 1;
        yychar = -1;
        step = Step::Next;
        break;
    }
  }
}
