// Table-driven scanner runtime. A concrete scanner adds its automaton (TLexTables, written by
// the table generator from its lexical rules) and its rule actions; yylex runs the automaton
// over the input and returns one token per call (0 at the end of the input).
//
// The input is read line by line into a push-back buffer used as a stack: every line arrives
// followed by one line feed, and characters put back are read again first. The buffer holds
// BufferSize characters, so a line may have at most BufferSize - 1. A token is the longest
// match; on equal length the rule listed first wins. At most MaxMatches accepting positions
// may be recorded for one token (an identifier of 1023 characters fits, one of 1024 does not)
// and rules are numbered 1..MaxRules.
//
// Input the scanner cannot hold (an over-long line, a zero character, too much text put back,
// an over-long token) raises EMiraError; the scanner then has to be discarded.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "engine/sql/LexTables.h"
#include "engine/sql/SemanticValue.h"

class TCustomLexer {
 public:
  static constexpr int32_t BufferSize = 16384;
  static constexpr int32_t MaxMatches = 1024;
  static constexpr int32_t MaxRules = 256;

  TCustomLexer() = default;
  virtual ~TCustomLexer() = default;
  TCustomLexer(const TCustomLexer&) = delete;
  TCustomLexer& operator=(const TCustomLexer&) = delete;

  // The next token number; 0 at the end of the input.
  virtual int yylex() = 0;

  // For rule actions.
  // The next input character, 0 at the end of the input.
  char get_char();
  // Puts one character back; it is read again next.
  void unget_char(char c);
  // Keeps the current text as the start of the next token.
  void yymore() { yystext = yytext; }
  // Keeps the first n characters of yytext and puts the rest back.
  void yyless(int32_t n);
  // Finishes the token with the given number.
  void yyreturn(int32_t n) {
    yyretval = n;
    yydone = true;
  }
  // No further input after the end of the stream.
  bool yywrap() { return true; }
  // Switches to a start condition (0 is the initial one); the next token starts in it.
  void yybegin(int32_t startCondition) { yysstate = 2 * startCondition; }

  std::istream* yyinput = nullptr;      // not owned
  std::ostream* yyoutput = nullptr;     // echo of unmatched characters; not owned
  std::ostream* yyerrorfile = nullptr;  // the line of a fatal error; not owned
  std::string yyline;                   // the line most recently read
  int32_t yylineno = 0;                 // lines read so far
  int32_t yycolno = 0;                  // 1 after a line is read, +1 per character taken
  std::string yytext;                   // text of the token being scanned / just matched
  int32_t yystate = 0;
  char yyactchar = 0;   // last character the automaton read
  char yylastchar = 0;  // last character of the previous match; 0 at the start and end
  int32_t yyrule = 0;   // the rule matched
  bool yyreject = false;
  bool yydone = false;
  int32_t yyretval = 0;
  int32_t bufptr = 0;  // characters waiting in buf; buf[bufptr - 1] is read next
  std::array<char, BufferSize> buf{};
  YYSType yylval;  // the token's value: its text as the action left it, unless it stores another

 protected:
  // The scanning loop over the concrete scanner's automaton; yylex calls it.
  // The tables are checked first (once per scanner) unless `checked` tells that they passed
  // ValidLexTables already.
  int yylex_automaton(const TLexTables& tables, bool checked = false);
  // Runs the action of a rule (1-based); the table generator writes it.
  virtual void yyaction(int32_t yyruleno) = 0;

 private:
  void yynew();
  void yyscan();
  void yymark(int32_t rule);
  void yymatch(int32_t rule);
  bool yyfind();
  bool yydefault();
  void yyclear();
  void ReadLine();
  [[noreturn]] void yyfatal(const std::string& message);

  // Working values of one token scan.
  std::string yystext;   // text kept by yymore for the next token
  int32_t yysstate = 0;  // 2 x the start condition
  int32_t yylstate = 1;  // 1 when the next token starts a line
  std::array<int32_t, MaxMatches> yystack{};
  int32_t yymatches = 0;
  std::array<int32_t, MaxRules + 1> yypos{};  // per rule: length recorded by its mark
  int32_t yysleng = 0;
  const TLexTables* FCheckedTables = nullptr;
};
