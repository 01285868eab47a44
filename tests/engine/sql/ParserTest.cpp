/*
 * Tests the generated parser and scanner runtime through grammars built for tests. A calculator
 * parser records each statement as fully parenthesised text, a strict parser stops at its first
 * error, and a deep grammar probes the stack limit. Hand-built tables check that damaged tables
 * are refused. CalcRun connects a stream to a TCalcLexer and that lexer to a TCalcParser, then
 * parses at once. A precedence-climbing oracle cross-checks random expressions against the
 * generated tables.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/sql/MiraError.h"
#include "engine/sql/grammars/TestGrammars.h"

namespace {

// Keeps the stream, scanner and parser alive together, since the parser holds a pointer to the
// lexer and the lexer one to the stream. The whole parse runs in the constructor, with yyparse's
// return code kept in Result.
struct CalcRun {
  explicit CalcRun(const std::string& text) : In(text) {
    Lexer.yyinput = &In;
    Parser.yylexer = &Lexer;
    Result = Parser.yyparse();
  }
  std::istringstream In;
  TCalcLexer Lexer;
  TCalcParser Parser;
  int Result;
};

}  // namespace

TEST(ParserTest, CalcStatementsPrecedenceAndRecovery) {
  struct Case {
    std::string Text;
    int Result;
    std::vector<std::string> Statements;
    int Errors;
    std::string Message;
  } cases[] = {
      {"1 + 2 * 3;", 0, {"(1 + (2 * 3))"}, 0, ""},
      {"1 - 2 - 3;", 0, {"((1 - 2) - 3)"}, 0, ""},
      {"2 ^ 3 ^ 4;", 0, {"(2 ^ (3 ^ 4))"}, 0, ""},
      {"-2 ^ 2; -2 * 3;", 0, {"(-(2 ^ 2))", "((-2) * 3)"}, 0, ""},
      {"a = b AND c < d OR e;", 0, {"(((a = b) AND (c < d)) OR e)"}, 0, ""},
      {"(1 + 2) * 3;", 0, {"((1 + 2) * 3)"}, 0, ""},
      {"'it''s' + x;", 0, {"('it''s' + x)"}, 0, ""},
      {"/* c */ 1\n;\t2;", 0, {"1", "2"}, 0, ""},  // layout tokens never reach the grammar
      // %nonassoc: a = b = c is an error, recovered at the ';'.
      {"a = b = c; 1;", 0, {"error", "1"}, 1, "syntax error"},
      {"1 +; 2;", 0, {"error", "2"}, 1, "syntax error"},
      {"1 +; 2 +; 3;", 0, {"error", "error", "3"}, 2, "syntax error"},
      // Within three tokens of a recovery a new error is not counted again.
      {"1 +; +; 3;", 0, {"error", "error", "3"}, 1, "syntax error"},
      {"1 @ 2; 3;", 0, {"error", "3"}, 1, "syntax error"},  // an illegal character
      {"1 +", 1, {}, 1, "syntax error"},                    // no ';' to recover at
      {"", 1, {}, 1, "syntax error"},
      {"1; abort; 2;", 1, {"1"}, 0, ""},
      {"1; accept; 2;", 0, {"1"}, 0, ""},
      {"fail; 1; 2;", 0, {"error", "2"}, 1, ""},  // recovery requested by an action
  };
  // Result is yyparse's return code: 0 where every statement ends in a ';' to recover at, 1 for
  // input that cannot finish and for abort. Statements has one entry per statement, "error" for
  // one dropped by recovery. Errors must match yynerrs and Message the last error text.
  for (const Case& c : cases) {
    CalcRun run(c.Text);
    EXPECT_EQ(run.Result, c.Result) << c.Text;
    EXPECT_EQ(run.Parser.Statements, c.Statements) << c.Text;
    EXPECT_EQ(run.Parser.yynerrs, c.Errors) << c.Text;
    EXPECT_EQ(run.Parser.yyerrormsg, c.Message) << c.Text;
  }
}

// An exception from a semantic action leaves yyparse with its own message, and statements reduced
// before it stay recorded.
TEST(ParserTest, ExceptionsOfActionsPassThrough) {
  std::istringstream in("1; throw; 2;");
  TCalcLexer lexer;
  lexer.yyinput = &in;
  TCalcParser parser;
  parser.yylexer = &lexer;
  try {
    parser.yyparse();
    FAIL() << "no exception";
  } catch (const EMiraError& e) {
    EXPECT_EQ(e.Message(), "thrown by an action");
  }
  EXPECT_EQ(parser.Statements, std::vector<std::string>{"1"});

  TCalcParser orphan;
  // A parser with no yylexer throws instead of parsing.
  EXPECT_THROW(orphan.yyparse(), EMiraError);  // no scanner
}

TEST(ParserTest, FirstSyntaxErrorEndsTheParseAtTheOffendingToken) {
  struct Case {
    std::string Text;
    int Result;
    std::string Value;
    int Line, Column;
    std::string Token;
  } cases[] = {
      {"a+b;", 0, "(a + b)", 1, 3, ";"},  {"1 + ;", 1, "", 1, 4, ";"},
      {"(1 +\n  2 x;", 1, "", 2, 4, "x"}, {"1 @ 2;", 1, "", 1, 2, "@"},
      {"1 + 2", 1, "", 1, -1, ""},  // the end of the input
  };
  for (const Case& c : cases) {
    std::istringstream in(c.Text);
    TCalcLexer lexer;
    lexer.yyinput = &in;
    TStrictParser parser;
    parser.yylexer = &lexer;
    EXPECT_EQ(parser.yyparse(), c.Result) << c.Text;
    EXPECT_EQ(parser.Result, c.Value) << c.Text;
    // A successful strict parse leaves no error state to inspect.
    if (c.Result == 0) continue;
    EXPECT_EQ(parser.yyerrormsg, "syntax error") << c.Text;
    EXPECT_EQ(parser.yynerrs, 1) << c.Text;
    EXPECT_EQ(lexer.yylineno, c.Line) << c.Text;
    if (c.Column >= 0) {
      EXPECT_EQ(lexer.yycolno - static_cast<int>(lexer.yytext.size()) - 1, c.Column) << c.Text;
    }
    EXPECT_EQ(lexer.yytext, c.Token) << c.Text;
  }
}

// One parser object runs twice. After a recovered error in the first run, the clean second run
// reports yynerrs 0, so the count starts again on each call. Statements is cleared by hand before
// each run.
TEST(ParserTest, AParserRunsAgainFromTheStart) {
  TCalcParser parser;
  for (const char* text : {"1 +;", "2;"}) {
    std::istringstream in(text);
    TCalcLexer lexer;
    lexer.yyinput = &in;
    parser.yylexer = &lexer;
    parser.Statements.clear();
    EXPECT_EQ(parser.yyparse(), 0);
  }
  EXPECT_EQ(parser.Statements, std::vector<std::string>{"2"});
  EXPECT_EQ(parser.yynerrs, 0);
}

namespace {

// Precedence climbing over the same operators, as the oracle for the generated tables.
class ExprOracle {
 public:
  // Takes the statement's tokens without the closing ';', as the random test builds them.
  explicit ExprOracle(std::vector<std::string> tokens) : FTokens(std::move(tokens)) {}
  // The statement's text, or "error" when the grammar refuses it.
  std::string Run() {
    try {
      std::string e = Expr(0);
      // Tokens left over after a full expression also make the statement an error.
      if (FPos != FTokens.size()) return "error";
      return e;
    } catch (const std::runtime_error&) {
      return "error";
    }
  }

 private:
  // Binding strength of binary operators, higher binding tighter. A result of 0 marks anything
  // that is not a binary operator, such as ")" or an empty string, and this ends an expression.
  static int Precedence(const std::string& op) {
    if (op == "OR") return 1;
    if (op == "AND") return 2;
    if (op == "=" || op == "<") return 3;
    if (op == "+" || op == "-") return 4;
    if (op == "*" || op == "/") return 5;
    if (op == "^") return 7;
    return 0;
  }
  // Unary minus sits between '*' and '^': -2 ^ 2 reads as -(2 ^ 2), but -2 * 3 as (-2) * 3.
  static constexpr int kUnaryMinus = 6;
  std::string Peek() const { return FPos < FTokens.size() ? FTokens[FPos] : ""; }
  // Precedence climbing: read an operand, then keep absorbing operators at least as strong as
  // minimum. Left-associative operators parse their right side at p + 1, so 1 - 2 - 3 nests to the
  // left. '^' passes p itself, so 2 ^ 3 ^ 4 nests to the right.
  std::string Expr(int minimum) {
    std::string left = Unary();
    for (;;) {
      const std::string op = Peek();
      const int p = Precedence(op);
      if (p == 0 || p < minimum) return left;
      ++FPos;
      std::string right = Expr(op == "^" ? p : p + 1);
      left = "(" + left + " " + op + " " + right + ")";
      // Comparisons are non-associative, as the grammar's %nonassoc makes them. The right operand
      // was parsed at level 4 and stopped before a second '=' or '<', so seeing one now makes the
      // statement an error.
      if (p == 3 && Precedence(Peek()) == 3) throw std::runtime_error("non-associative");
    }
  }
  std::string Unary() {
    const std::string t = Peek();
    ++FPos;
    // The operand of unary minus is parsed at level 7, so only '^' binds inside it.
    if (t == "-") return "(-" + Expr(kUnaryMinus + 1) + ")";
    if (t == "(") {
      std::string e = Expr(0);
      if (Peek() != ")") throw std::runtime_error(") expected");
      ++FPos;
      return e;
    }
    // An operator, a stray ')' or running out of tokens where an operand is due makes the
    // statement an error.
    if (t.empty() || Precedence(t) != 0 || t == ")") throw std::runtime_error("operand expected");
    return t;
  }

  std::vector<std::string> FTokens;
  size_t FPos = 0;
};

}  // namespace

// Random expressions, written with few parentheses, parse as precedence climbing reads them.
TEST(ParserTest, RandomExpressionsAgreeWithPrecedenceClimbing) {
  // A fixed seed gives the same 400 rounds on every run.
  std::mt19937 rng(6);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<std::string> ops{"OR", "AND", "=", "<", "+", "-", "*", "/", "^"};
  std::function<void(int, std::vector<std::string>&)> expr = [&](int depth,
                                                                 std::vector<std::string>& out) {
    // Depth 0 forces a leaf. Otherwise kind 0 is a leaf, 1 unary minus, 2 a parenthesised
    // subexpression, and 3 to 5 a binary operator, so half of all inner nodes are binary. A leaf
    // is a number below 100 or one of six letters.
    int kind = depth == 0 ? 0 : pick(6);
    if (kind == 0) {
      out.push_back(pick(2) ? std::to_string(pick(100)) : std::string(1, "abcxyz"[pick(6)]));
    } else if (kind == 1) {
      out.push_back("-");
      expr(depth - 1, out);
    } else if (kind == 2) {
      out.push_back("(");
      expr(depth - 1, out);
      out.push_back(")");
    } else {
      expr(depth - 1, out);
      out.push_back(ops[pick(static_cast<int>(ops.size()))]);
      expr(depth - 1, out);
    }
  };
  int errors = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    std::vector<std::string> expected;
    for (int n = 1 + pick(4); n > 0; --n) {
      std::vector<std::string> tokens;
      expr(1 + pick(5), tokens);
      expected.push_back(ExprOracle(tokens).Run());
      // Counts the statements the oracle rejects, for the check at the end.
      errors += expected.back() == "error";
      // Tokens are separated by a space, or by a newline one time in three, so statements span
      // lines. The ';' after each statement lets the calculator recover there, so every run must
      // still return 0.
      for (const std::string& t : tokens) text += t + (pick(3) ? " " : "\n");
      text += ";\n";
    }
    CalcRun run(text);
    ASSERT_EQ(run.Result, 0) << text;
    ASSERT_EQ(run.Parser.Statements, expected) << text;
  }
  EXPECT_GT(errors, 10);  // the non-associative comparisons were exercised
}

namespace {

// Makes count tokens whose code is the character itself and whose text is that single character.
std::vector<std::pair<int, std::string>> Repeat(char token, int count) {
  return std::vector<std::pair<int, std::string>>(count, {token, std::string(1, token)});
}

// The TFeedLexer lives only for this call, so yylexer is reset to null before returning to leave
// no pointer to it in the parser.
int RunDeep(TDeepParser& parser, std::vector<std::pair<int, std::string>> tokens) {
  TFeedLexer lexer(std::move(tokens));
  parser.yylexer = &lexer;
  int result = parser.yyparse();
  parser.yylexer = nullptr;
  return result;
}

}  // namespace

TEST(ParserTest, StackHolds1048Entries) {
  // Each 'a' of the right-recursive list stays on the stack above the start state.
  TDeepParser fits;
  // The 1047 entries and the start state fill all 1048 slots. One more 'a' overflows, the parse
  // returns 1, and the list action never runs, so Notes stays empty.
  EXPECT_EQ(RunDeep(fits, Repeat('a', 1047)), 0);
  EXPECT_EQ(fits.Notes, std::vector<std::string>{"list of 1047"});

  TDeepParser deeper;
  EXPECT_EQ(RunDeep(deeper, Repeat('a', 1048)), 1);
  EXPECT_EQ(deeper.yyerrormsg, "yyparse stack overflow");
  EXPECT_TRUE(deeper.Notes.empty());
}

TEST(ParserTest, ADefaultReductionReadsNoLookahead) {
  TDeepParser parser;
  // The first note records a single token read: the reduction after 'x' needs no lookahead, so 'b'
  // is fetched only afterwards.
  EXPECT_EQ(RunDeep(parser, {{'x', "x"}, {'b', "b"}}), 0);
  EXPECT_EQ(parser.Notes, (std::vector<std::string>{"first after 1 tokens", "pair"}));
}

namespace {

// Runs the parsing loop over tables made by hand for S -> 'a'.
class THandParser : public TCustomParser {
 public:
  // Runs the shared parsing loop over this object's own vectors, so a test can damage one table
  // and see whether yyparse_tables refuses it.
  int yyparse() override { return yyparse_tables(Tables()); }
  // Passes each table as pointer and length. The vectors stay owned by this object and are re-read
  // on every call.
  TParseTables Tables() const {
    return {{A.data(), A.size()},   {G.data(), G.size()},   {D.data(), D.size()},
            {AL.data(), AL.size()}, {AH.data(), AH.size()}, {GL.data(), GL.size()},
            {GH.data(), GH.size()}, {R.data(), R.size()}};
  }
  // state 0: shift 'a' to 2, goto S 1; state 1: accept at the end; state 2: reduce S -> 'a'
  std::vector<int16_t> A{'a', 2, 0, 0}, G{-2, 1}, D{0, 0, -1}, AL{1, 2, 1}, AH{1, 2, 0},
      GL{1, 1, 1}, GH{1, 0, 0}, R{1, -2};
  // Sum of the rule numbers passed to yyaction; a good parse of "a" reduces rule 1 once, giving 1.
  int Reduced = 0;

 protected:
  void yyaction(int32_t rule) override { Reduced += rule; }
};

}  // namespace

TEST(ParserTest, DamagedTablesAreRefused) {
  {
    THandParser p;
    TFeedLexer lexer({{'a', "a"}});
    p.yylexer = &lexer;
    EXPECT_EQ(p.yyparse(), 0);
    EXPECT_EQ(p.Reduced, 1);
  }
  const std::vector<std::function<void(THandParser&)>> damage{
      [](THandParser& p) { p.AH[0] = 7; },      // actions beyond YYA
      [](THandParser& p) { p.A[1] = 3; },       // shift to a state that does not exist
      [](THandParser& p) { p.D[2] = -2; },      // reduce by a rule that does not exist
      [](THandParser& p) { p.G[1] = 9; },       // goto a state that does not exist
      [](THandParser& p) { p.R[1] = 2; },       // a rule whose left side is a terminal
      [](THandParser& p) { p.A.pop_back(); },   // half a pair
      [](THandParser& p) { p.GH.pop_back(); },  // per-state tables of unequal length
      [](THandParser& p) { p.D.clear(); },      // no states at all
      [](THandParser& p) { p.R[0] = 1048; },    // a rule longer than the stack
  };
  // Each damage goes into a fresh parser, so each run has exactly one wrong table, and all must
  // fail with the same message.
  for (size_t k = 0; k < damage.size(); ++k) {
    THandParser p;
    damage[k](p);
    TFeedLexer lexer({{'a', "a"}});
    p.yylexer = &lexer;
    try {
      p.yyparse();
      ADD_FAILURE() << "damage " << k << " not noticed";
    } catch (const EMiraError& e) {
      EXPECT_EQ(e.Message(), "Parser resources not found") << k;
    }
  }
}

namespace {

// One start-state pair and one accepting state for the character 'a'.
class THandLexer : public TCustomLexer {
 public:
  // Builds TLexTables over this object's vectors on every call, so changes made after construction
  // take effect. Rules fills two of its parameters.
  int yylex() override {
    TLexTables t{States.data(),      States.size(),      Rules.data(),
                 Rules.size(),       Rules.data(),       Rules.size(),
                 Transitions.data(), Transitions.size(), 1};
    return yylex_automaton(t);
  }
  std::vector<TLexState> States{{0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 1}, {0, 1, 0, 1, 1, 1}};
  std::vector<uint16_t> Rules{1};
  // The character set is a bitmask: 'a' - 96 = 1, so bit 1 of the first word stands for 'a', and
  // the transition leads to state 2.
  std::vector<TLexTransition> Transitions{{{0, 0, 0, 1u << ('a' - 96), 0, 0, 0, 0}, 2}};

 protected:
  // Every match returns token 1.
  void yyaction(int32_t) override { yyreturn(1); }
};

}  // namespace

TEST(ParserTest, DamagedScannerTablesAreRefused) {
  {
    std::istringstream in("a");
    THandLexer lexer;
    lexer.yyinput = &in;
    // The intact tables scan "a" as token 1.
    EXPECT_EQ(lexer.yylex(), 1);
  }
  const std::vector<std::function<void(THandLexer&)>> damage{
      [](THandLexer& l) { l.Transitions[0].Target = 3; },
      [](THandLexer& l) { l.States[2].MatchHi = 2; },
      [](THandLexer& l) { l.Rules[0] = 0; },
      [](THandLexer& l) { l.Transitions[0].Chars[0] = 1; },  // the end of the input as a character
      [](THandLexer& l) { l.States.resize(1); },
  };
  // Each damage is applied to a fresh scanner, and each must make yylex throw EMiraError.
  for (size_t k = 0; k < damage.size(); ++k) {
    std::istringstream in("a");
    THandLexer lexer;
    lexer.yyinput = &in;
    damage[k](lexer);
    EXPECT_THROW(lexer.yylex(), EMiraError) << k;
  }
  // Rule numbers beyond the recorded positions: refused while scanning.
  std::istringstream in("a");
  THandLexer lexer;
  lexer.yyinput = &in;
  // Rule 300 gets past the table checks and is caught only when the match is recorded, with its
  // own message.
  lexer.Rules[0] = 300;
  try {
    lexer.yylex();
    ADD_FAILURE() << "no error";
  } catch (const EMiraError& e) {
    EXPECT_EQ(e.Message(), "too many rules");
  }
}
