/*
 * Runs a generated scanner automaton over an input stream. ReadLine fills a reversed push-back
 * buffer. While the automaton reads, it records rule lengths (marks) and stacks the rules that
 * accept; yyfind then picks the longest match and puts the surplus text back. Each yylex_automaton
 * call loops until an action finishes a token with yyreturn or the input ends, echoing unmatched
 * characters to yyoutput. Fatal input conditions are written to yyerrorfile and raise EMiraError.
 */
#include "engine/sql/CustomLexer.h"

#include <streambuf>

#include "engine/sql/MiraError.h"

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';

}  // namespace

// The tables must hold both start states of every start condition, and each state's three ranges
// must lie inside their lists. No mark or match may be rule 0, and no transition may contain
// character 0, since 0 means the end of the input.
bool ValidLexTables(const TLexTables& t) {
  if (t.States == nullptr || t.StartConditions < 1 ||
      t.StateCount < 2 * static_cast<size_t>(t.StartConditions))
    return false;
  auto validRange = [](int32_t lo, int32_t hi, size_t count) {
    return lo >= 0 && lo <= hi && static_cast<size_t>(hi) <= count;
  };
  for (size_t s = 0; s < t.StateCount; ++s) {
    const TLexState& st = t.States[s];
    if (!validRange(st.MarkLo, st.MarkHi, t.MarkCount) ||
        !validRange(st.MatchLo, st.MatchHi, t.MatchCount) ||
        !validRange(st.TransLo, st.TransHi, t.TransitionCount))
      return false;
  }
  for (size_t i = 0; i < t.MarkCount; ++i)
    if (t.Marks[i] == 0) return false;
  for (size_t i = 0; i < t.MatchCount; ++i)
    if (t.Matches[i] == 0) return false;
  for (size_t i = 0; i < t.TransitionCount; ++i) {
    const TLexTransition& tr = t.Transitions[i];
    if (tr.Target < 0 || static_cast<size_t>(tr.Target) >= t.StateCount || tr.Contains(0))
      return false;
  }
  return true;
}

void TCustomLexer::yyfatal(const std::string& message) {
  if (yyerrorfile != nullptr) *yyerrorfile << "LexLib: " << message << "\r\n";
  throw EMiraError(message);
}

void TCustomLexer::ReadLine() {
  std::streambuf* in = yyinput->rdbuf();
  std::string line;
  for (;;) {
    int c = in->sbumpc();
    if (c == std::char_traits<char>::eof() || c == kLineFeed) break;
    // A CR LF pair ends the line as one break; a lone CR is kept as text.
    if (c == kCarriageReturn && in->sgetc() == kLineFeed) {
      in->sbumpc();
      break;
    }
    // Zero stands for the end of the input inside the scanner: text after it would vanish.
    if (c == 0) yyfatal("zero character in input line " + std::to_string(yylineno + 1));
    // The test runs before appending, so with BufferSize 16384 the 16384th character of a line is
    // refused.
    if (line.size() + 1 >= static_cast<size_t>(BufferSize))
      yyfatal("input line " + std::to_string(yylineno + 1) + " longer than " +
              std::to_string(BufferSize - 1) + " characters");
    line += static_cast<char>(c);
  }
  yyline = std::move(line);
  ++yylineno;
  yycolno = 1;
  const int32_t length = static_cast<int32_t>(yyline.size());
  // The line is stored reversed behind a line feed at buf[0], so popping from bufptr - 1 yields
  // the line in order and then the line feed. For example, "ab" gives buf = '\n', 'b', 'a' and
  // bufptr 3.
  buf[0] = kLineFeed;
  for (int32_t k = 1; k <= length; ++k) buf[k] = yyline[length - k];
  bufptr = length + 1;
}

char TCustomLexer::get_char() {
  // A new line is read only when the buffer is empty and the stream has more; otherwise an empty
  // buffer answers 0.
  if (bufptr == 0 && yyinput != nullptr && yyinput->rdbuf() != nullptr &&
      yyinput->rdbuf()->sgetc() != std::char_traits<char>::eof())
    ReadLine();
  if (bufptr == 0) return 0;
  ++yycolno;
  return buf[--bufptr];
}

void TCustomLexer::unget_char(char c) {
  if (bufptr == BufferSize) yyfatal("input buffer overflow");
  buf[bufptr++] = c;
  --yycolno;
}

void TCustomLexer::yyless(int32_t n) {
  if (n < 0) n = 0;
  // Characters go back last first, so they are read again in their original order.
  for (int32_t i = static_cast<int32_t>(yytext.size()) - 1; i >= n; --i) unget_char(yytext[i]);
  if (static_cast<size_t>(n) < yytext.size()) yytext.resize(n);
}

void TCustomLexer::yynew() {
  // A yylastchar of 0 (at the start, or after the end of the input) keeps the previous line-start
  // flag. Otherwise a token that follows a line feed starts in the at-line-start state 2c + 1.
  if (yylastchar != 0) yylstate = yylastchar == kLineFeed ? 1 : 0;
  yystate = yysstate + yylstate;
  yytext = yystext;
  yystext.clear();
  yymatches = 0;
  yydone = false;
}

void TCustomLexer::yyscan() {
  yyactchar = get_char();
  yytext += yyactchar;
}

void TCustomLexer::yymark(int32_t rule) {
  if (rule > MaxRules) yyfatal("too many rules");
  yypos[rule] = static_cast<int32_t>(yytext.size());
}

void TCustomLexer::yymatch(int32_t rule) {
  if (rule > MaxRules) yyfatal("too many rules");
  if (yymatches == MaxMatches) yyfatal("match stack overflow");
  yystack[yymatches++] = rule;
}

bool TCustomLexer::yyfind() {
  yyreject = false;
  while (yymatches > 0 && yypos[yystack[yymatches - 1]] == 0) --yymatches;
  if (yymatches == 0) {
    // Nothing matched: what the automaton read is read again, one character at a time.
    yyless(0);
    return false;
  }
  yysleng = static_cast<int32_t>(yytext.size());
  yyrule = yystack[yymatches - 1];
  // The text beyond the chosen rule's length goes back to the buffer. The length is then cleared,
  // so after a reject that rule is popped and the next stacked match is tried.
  yyless(yypos[yyrule]);
  yypos[yyrule] = 0;
  yylastchar = yytext.empty() ? 0 : yytext.back();
  return true;
}

bool TCustomLexer::yydefault() {
  yyreject = false;
  yyactchar = get_char();
  yylastchar = yyactchar;
  // At the end of the input, the next token is treated as starting a line.
  if (yyactchar == 0) {
    yylstate = 1;
    return false;
  }
  if (yyoutput != nullptr) {
    if (yyactchar == kLineFeed) {
      *yyoutput << "\r\n";
    } else {
      yyoutput->put(yyactchar);
    }
  }
  return true;
}

void TCustomLexer::yyclear() {
  bufptr = 0;
  yysstate = 0;
  yylstate = 1;
  yylastchar = 0;
  yytext.clear();
  yystext.clear();
}

int TCustomLexer::yylex_automaton(const TLexTables& t, bool checked) {
  if (FCheckedTables != &t) {
    if (!checked && !ValidLexTables(t)) throw EMiraError("Scanner tables are damaged");
    FCheckedTables = &t;
  }
  for (;;) {
    yynew();
    // yystate is 2c or 2c + 1; a start condition set through yybegin that lies beyond the tables
    // stops here.
    if (yystate < 0 || yystate >= 2 * t.StartConditions)
      yyfatal("unknown start condition " + std::to_string(yysstate / 2));
    for (;;) {
      const TLexState& st = t.States[yystate];
      for (int32_t k = st.MarkLo; k < st.MarkHi; ++k) yymark(t.Marks[k]);
      for (int32_t k = st.MatchHi - 1; k >= st.MatchLo; --k) yymatch(t.Matches[k]);
      // A state without transitions cannot go further, so the scan stops without taking a
      // character.
      if (st.TransLo == st.TransHi) break;
      yyscan();
      const unsigned char c = static_cast<unsigned char>(yyactchar);
      int32_t target = -1;
      for (int32_t k = st.TransLo; k < st.TransHi; ++k) {
        if (t.Transitions[k].Contains(c)) {
          target = t.Transitions[k].Target;
          break;
        }
      }
      // When no transition fits, the character just read stays in yytext; yyfind puts it back
      // unless a mark covers it.
      if (target < 0) break;
      yystate = target;
    }
    for (;;) {
      if (yyfind()) {
        // The token's value is its text unless the action stores another; when the action
        // cuts or changes the text (yyless) and stores nothing, the value follows the text.
        const std::string matched = yytext;
        yylval.yystring = matched;
        yyaction(yyrule);
        // A rejecting action makes yyfind try the next stacked match.
        if (yyreject) continue;
        if (yydone && yytext != matched && yylval.yystring == matched) yylval.yystring = yytext;
      } else if (!yydefault()) {
        // yywrap always agrees, so the scanner state is reset and 0 reports the end of the input.
        if (yywrap()) {
          yyclear();
          return 0;
        }
      }
      break;
    }
    // An action that does not call yyreturn, or a default echo, sends the loop on to scan the next
    // token.
    if (yydone) return yyretval;
  }
}
