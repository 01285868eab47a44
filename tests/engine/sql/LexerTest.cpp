/*
 * Tests the two generated scanners: the kinds and texts of their tokens, where tokens sit, what
 * they echo, how they fail on input that is too long, that instances keep separate state, and that
 * random token sequences scan back to themselves. Scanner ties a lexer to its own string streams
 * for input, echo and errors. All() calls yylex until it returns 0, pairing each kind with the
 * text in yylval.yystring. Each case builds a fresh Scanner, because a lexer keeps reading from
 * the stream it was bound to.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calc_tokens.h"
#include "engine/sql/MiraError.h"
#include "engine/sql/grammars/TestGrammars.h"

namespace {

// Kind is what yylex returned and Text is yylval.yystring; the defaulted == lets whole token
// vectors be compared in one EXPECT_EQ.
struct Token {
  int Kind;
  std::string Text;
  bool operator==(const Token&) const = default;
};

// Lets gtest print a mismatched token as kind:"text".
std::ostream& operator<<(std::ostream& os, const Token& t) {
  return os << t.Kind << ":\"" << t.Text << "\"";
}

// A scanner over a text, with its echo and error streams.
template <typename Lexer>
struct Scanner {
  // In is declared before Lex, so it is already constructed here; the lexer keeps only pointers to
  // this object's three streams, so they must live as long as the Scanner.
  explicit Scanner(const std::string& text) : In(text) {
    Lex.yyinput = &In;
    Lex.yyoutput = &Echo;
    Lex.yyerrorfile = &Errors;
  }
  // Every token up to the end of the input.
  std::vector<Token> All() {
    std::vector<Token> out;
    // The limit of a million calls turns a scanner that never reaches its end into a reported
    // failure instead of a hung test.
    for (int guard = 0; guard < 1000000; ++guard) {
      int t = Lex.yylex();
      if (t == 0) return out;
      out.push_back({t, Lex.yylval.yystring});
    }
    ADD_FAILURE() << "the scanner does not come to an end";
    return out;
  }
  std::istringstream In;
  std::ostringstream Echo, Errors;
  Lexer Lex;
};

using namespace calc;
using namespace std::string_literals;
// Short names for the newline and blank token kinds, so the expected lists stay readable.
const int LF = NEWLINE, SP = BLANK;

}  // namespace

// An empty text yields no tokens, and any other text ends with an LF token even without a line
// feed of its own. "\r\n" gives one LF, while a lone "\r" is ILLEGAL. Bytes above 127 count as
// identifier characters.
TEST(LexerTest, CalcTokens) {
  struct Case {
    std::string Text;
    std::vector<Token> Tokens;
  } cases[] = {
      {"", {}},
      {"x", {{IDENT, "x"}, {LF, "\n"}}},  // the last line gets its line feed
      {"x\n", {{IDENT, "x"}, {LF, "\n"}}},
      {"abc AND x_1",
       {{IDENT, "abc"}, {SP, " "}, {AND, "AND"}, {SP, " "}, {IDENT, "x_1"}, {LF, "\n"}}},
      {"\xe9t\xe9\tor", {{IDENT, "\xe9t\xe9"}, {TAB, "\t"}, {OR, "or"}, {LF, "\n"}}},
      {"12+3", {{NUM, "12"}, {'+', "+"}, {NUM, "3"}, {LF, "\n"}}},
      {"'it''s'", {{STRING, "'it''s'"}, {LF, "\n"}}},
      {"''''", {{STRING, "''''"}, {LF, "\n"}}},
      {"'a\nb'", {{STRING, "'a\nb'"}, {LF, "\n"}}},
      {"/* c */;", {{COMMENT, "/* c */"}, {';', ";"}, {LF, "\n"}}},
      {"a\r\nb", {{IDENT, "a"}, {LF, "\n"}, {IDENT, "b"}, {LF, "\n"}}},
      {"a\rb", {{IDENT, "a"}, {ILLEGAL, "\r"}, {IDENT, "b"}, {LF, "\n"}}},
      {"@", {{ILLEGAL, "@"}, {LF, "\n"}}},
      // Unfinished constructs fall back to shorter matches.
      {"'ab", {{ILLEGAL, "'"}, {IDENT, "ab"}, {LF, "\n"}}},
      {"/*x", {{'/', "/"}, {'*', "*"}, {IDENT, "x"}, {LF, "\n"}}},
  };
  for (const Case& c : cases) {
    Scanner<TCalcLexer> s(c.Text);
    EXPECT_EQ(s.All(), c.Tokens) << c.Text;
    // An empty echo means some rule matched every character.
    EXPECT_EQ(s.Echo.str(), "") << c.Text;
    EXPECT_EQ(s.Lex.yylex(), 0) << "the end stays the end";
  }
}

TEST(LexerTest, LinesAndColumnsOfTokens) {
  Scanner<TCalcLexer> s("ab +\n  cd\n\n'x\ny' e");
  struct Pos {
    int Kind, Line, Column;
    bool operator==(const Pos&) const = default;
  };
  std::vector<Pos> seen;
  for (int t; (t = s.Lex.yylex()) != 0;) {
    if (t == SP || t == LF) continue;
    // yycolno is one past the token's end, one-based, so the start is yycolno minus the length
    // minus 1. For "+" in "ab +", 5 - 1 - 1 = 3.
    int column = s.Lex.yycolno - static_cast<int>(s.Lex.yytext.size()) - 1;
    seen.push_back({t, s.Lex.yylineno, column});
  }
  // A token that spans lines is placed by the line it ends on.
  std::vector<Pos> expected{
      {IDENT, 1, 0}, {'+', 1, 3}, {IDENT, 2, 2}, {STRING, 5, 0}, {IDENT, 5, 3}};
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].Kind, expected[i].Kind) << i;
    EXPECT_EQ(seen[i].Line, expected[i].Line) << i;
    // For a STRING that spans lines, subtracting the whole token length does not give its start
    // column, so only its line is checked.
    if (expected[i].Kind != STRING) {
      EXPECT_EQ(seen[i].Column, expected[i].Column) << i;
    }
  }
  EXPECT_EQ(s.Lex.yylineno, 5);
  EXPECT_EQ(s.Lex.yyline, "y' e");
}

// The probe kinds 1 to 7 are the token values of the probe grammar. Characters that match no rule
// go to Echo, and so does every line feed, as "\r\n". Rejected counts how many times a match was
// passed on with REJECT.
TEST(LexerTest, ProbeFeatures) {
  struct Case {
    std::string Text;
    std::vector<Token> Tokens;
    int Rejected;
    std::string Echo;
  } cases[] = {
      {"#if", {{1, "#if"}}, 0, "\r\n"},
      {" #if", {{2, "#"}, {3, "if"}}, 0, "\r\n"},
      {"a\n#b", {{3, "a"}, {1, "#b"}}, 0, "\r\n\r\n"},
      {"@\n#b", {{1, "#b"}}, 0, "@\r\n\r\n"},  // an echoed line feed starts a line too
      {"abc", {{3, "abc"}}, 1, "\r\n"},        // REJECT hands the text to the next rule
      {"abcd", {{3, "abcd"}}, 0, "\r\n"},
      {"x12", {{4, "x"}, {5, "12"}}, 0, "\r\n"},  // yyless puts the digits back
      {"{a b}c", {{6, "{a b}"}, {3, "c"}}, 0, "\r\n"},
      {"{a\nb}", {{6, "{a\nb}"}}, 0, "\r\n"},
      {"!ab.cd", {{7, "ab"}, {3, "cd"}}, 0, "\r\n"},
      {"{open", {}, 0, "{open\r\n"},  // an unclosed brace: nothing matches, all is echoed
      {"a%b", {{3, "a"}, {3, "b"}}, 0, "%\r\n"},
  };
  for (const Case& c : cases) {
    Scanner<TProbeLexer> s(c.Text);
    EXPECT_EQ(s.All(), c.Tokens) << c.Text;
    EXPECT_EQ(s.Lex.Rejected, c.Rejected) << c.Text;
    EXPECT_EQ(s.Echo.str(), c.Echo) << c.Text;
  }
}

TEST(LexerTest, IdentifierOf1023CharactersScansAnd1024Overflows) {
  Scanner<TCalcLexer> ok(std::string(1023, 'a') + " b");
  std::vector<Token> tokens = ok.All();
  // IDENT, SP, IDENT "b" and the final LF.
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[0], (Token{IDENT, std::string(1023, 'a')}));
  EXPECT_EQ(tokens[2], (Token{IDENT, "b"}));

  Scanner<TCalcLexer> bad("x " + std::string(1024, 'a'));
  // The tokens before the long identifier still come out; only the call that meets the 1024
  // characters raises.
  EXPECT_EQ(bad.Lex.yylex(), IDENT);
  EXPECT_EQ(bad.Lex.yylex(), SP);
  try {
    bad.Lex.yylex();
    FAIL() << "no error";
  } catch (const EMiraError& e) {
    EXPECT_EQ(e.Message(), "match stack overflow");
  }
  // The same message also goes to the error stream, prefixed "LexLib: ".
  EXPECT_EQ(bad.Errors.str(), "LexLib: match stack overflow\r\n");
}

TEST(LexerTest, InputTheBufferCannotHoldIsRefused) {
  // The longest line that fits the buffer beside its line feed.
  {
    Scanner<TCalcLexer> s(std::string(16383, ' ') + "\n" + std::string(16383, ' '));
    // Each blank is one SP token and each line gives one LF, counting the one added at the end, so
    // (16383 + 1) * 2 = 32768 tokens.
    EXPECT_EQ(s.All().size(), 2u * 16384);
  }
  struct Case {
    std::string Text;
    std::string Message;
  } cases[] = {
      {"a\n" + std::string(16384, ' '), "input line 2 longer than 16383 characters"},
      {"a\nb\0c"s, "zero character in input line 2"},
      // An unclosed comment: everything after "/" goes back into the buffer.
      {"/*" + std::string(20000, 'x'), "input line 1 longer than 16383 characters"},
      {"/*" + std::string(6000, 'x') + "\n" + std::string(6000, 'x') + "\n" +
           std::string(6000, 'x'),
       "input buffer overflow"},
  };
  for (const Case& c : cases) {
    Scanner<TCalcLexer> s(c.Text);
    try {
      s.All();
      ADD_FAILURE() << "no error for " << c.Message;
    } catch (const EMiraError& e) {
      EXPECT_EQ(e.Message(), c.Message);
      // Every error goes both into the exception and onto the error stream.
      EXPECT_EQ(s.Errors.str(), "LexLib: " + c.Message + "\r\n");
    }
  }
}

TEST(LexerTest, PutBackStopsAtTheBufferSize) {
  TProbeLexer lexer;
  // BufferSize characters can be put back. The next one raises and leaves bufptr and the stored
  // characters as they were, so get_char still returns an 'a'.
  for (int i = 0; i < TCustomLexer::BufferSize; ++i) lexer.unget_char('a');
  EXPECT_THROW(lexer.unget_char('a'), EMiraError);
  EXPECT_EQ(lexer.bufptr, TCustomLexer::BufferSize);
  EXPECT_EQ(lexer.get_char(), 'a');
}

// Calls to the two scanners alternate, and each must give the same tokens as it did alone. Any
// working value shared between instances would mix the sequences.
TEST(LexerTest, ScannersDoNotShareTheirWorkingValues) {
  const std::string a = "alpha 'q''r' 12 /* c */ beta", b = "{x y} ! loud . #z";
  std::vector<Token> aAlone = Scanner<TCalcLexer>(a).All();
  std::vector<Token> bAlone = Scanner<TProbeLexer>(b).All();
  Scanner<TCalcLexer> sa(a);
  Scanner<TProbeLexer> sb(b);
  std::vector<Token> aMixed, bMixed;
  for (bool aDone = false, bDone = false; !aDone || !bDone;) {
    if (!aDone) {
      int t = sa.Lex.yylex();
      aDone = t == 0;
      if (!aDone) aMixed.push_back({t, sa.Lex.yylval.yystring});
    }
    if (!bDone) {
      int t = sb.Lex.yylex();
      bDone = t == 0;
      if (!bDone) bMixed.push_back({t, sb.Lex.yylval.yystring});
    }
  }
  EXPECT_EQ(aMixed, aAlone);
  EXPECT_EQ(bMixed, bAlone);
}

// Random token sequences, written out with the separators they need, scan back to themselves.
TEST(LexerTest, RandomTokenSequencesScanBack) {
  // A fixed seed makes every run generate the same 300 sequences.
  std::mt19937 rng(21);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // A word has minLength to minLength + 5 characters drawn from alphabet.
  auto word = [&](const char* alphabet, int minLength) {
    std::string w;
    int n = minLength + pick(6);
    for (int i = 0; i < n; ++i) w += alphabet[pick(static_cast<int>(std::strlen(alphabet)))];
    return w;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<Token> expected;
    std::string text;
    int previous = 0;
    for (int n = pick(40); n > 0; --n) {
      Token t;
      switch (pick(9)) {
        case 0:
          // The first character is always a letter, so an identifier never begins with a digit or
          // underscore.
          t = {IDENT, std::string(1, "xyzQ"[pick(4)]) + word("ab_9\xe9", 0)};
          break;
        case 1:
          t = {NUM, word("0123456789", 1)};
          break;
        case 2: {
          // Quotes inside a literal come in pairs.
          t = {STRING, "'"};
          // Inner quotes are only ever added as the pair '', so the literal cannot end before its
          // closing quote.
          for (int k = pick(5); k > 0; --k)
            t.Text += std::vector<std::string>{"a", " ", "\n", "''"}[pick(4)];
          t.Text += "'";
          break;
        }
        case 3:
          t = {COMMENT, "/*" + word("ab /\n", 0) + "*/"};
          break;
        case 4:
          // A one-character operator's kind is its own character code.
          t = {"+-*/^=<();"[pick(10)], ""};
          t.Text = std::string(1, static_cast<char>(t.Kind));
          break;
        case 5:
          t = {SP, " "};
          break;
        case 6:
          t = {TAB, "\t"};
          break;
        case 7:
          t = {LF, "\n"};
          break;
        default:
          t = {ILLEGAL, std::string(1, "@#!&"[pick(4)])};
      }
      // Neighbours that would run together get a blank between them.
      auto joins = [](int a, int b) {
        auto wordish = [](int k) { return k == IDENT || k == NUM || k == AND || k == OR; };
        return (wordish(a) && wordish(b)) || (a == STRING && b == STRING) ||
               (a == '/' && (b == '*' || b == COMMENT));
      };
      if (joins(previous, t.Kind)) {
        expected.push_back({SP, " "});
        text += ' ';
      }
      expected.push_back(t);
      text += t.Text;
      previous = t.Kind;
    }
    // The scanner adds a line feed after a last line that lacks one; an empty text gives no tokens
    // at all.
    if (!text.empty() && text.back() != '\n') expected.push_back({LF, "\n"});
    Scanner<TCalcLexer> s(text);
    ASSERT_EQ(s.All(), expected) << text;
  }
}
