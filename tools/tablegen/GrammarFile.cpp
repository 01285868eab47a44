/*
 * Reads a bison-style grammar. Before the first line-start %%, only %{ %} prologue blocks are
 * kept, while quoted strings and comments are skipped. The rules section is tokenized and grouped
 * into one GrammarRule per alternative, each recording its symbol count and at most one trailing
 * action. Text after the line holding the closing %% becomes the epilogue. TranslateAction
 * rewrites $$ and $n in an action into accesses to yyval and the yyv value stack, and every
 * failure reports the file and line.
 */
#include "GrammarFile.h"

#include <cctype>

namespace tablegen {

namespace {

bool IsNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
}

// %{ and %% count only at the very start of a line.
bool AtLineStart(const SourceText& src, size_t pos) {
  return pos == 0 || src.At(pos - 1) == '\n';
}

enum class TokKind { Name, Literal, Colon, Bar, Semicolon, Prec, Empty, Action, End };

// Pos and End bound the token's source text; for Action, Text holds the body without its braces.
struct Tok {
  TokKind Kind;
  std::string Text;
  size_t Pos;
  size_t End;
};

// Splits the rules section [pos, ...) into tokens up to the "%%" that ends it (or the end).
std::vector<Tok> TokenizeRules(const SourceText& src, size_t pos, size_t& sectionEnd) {
  // sectionEnd ends up at the "%%" that closes the section, or at the end of the text if there is
  // none.
  std::vector<Tok> toks;
  for (;;) {
    while (pos < src.Size() && std::isspace(static_cast<unsigned char>(src.At(pos)))) ++pos;
    if (pos >= src.Size()) {
      sectionEnd = src.Size();
      break;
    }
    char c = src.At(pos);
    if (src.IsCommentStart(pos)) {
      pos = src.SkipComment(pos);
    } else if (c == '%' && src.At(pos + 1) == '%') {
      sectionEnd = pos;
      break;
    } else if (c == '%') {
      // The directive name is read with the same characters as symbol names; %prec and %empty are
      // the only directives accepted here.
      size_t end = pos + 1;
      while (IsNameChar(src.At(end))) ++end;
      std::string directive = src.Text().substr(pos, end - pos);
      if (directive == "%prec") {
        toks.push_back({TokKind::Prec, directive, pos, end});
      } else if (directive == "%empty") {
        toks.push_back({TokKind::Empty, directive, pos, end});
      } else {
        src.Fail(pos, directive + " is not supported in rules");
      }
      pos = end;
    } else if (IsNameStart(c)) {
      size_t end = pos;
      while (IsNameChar(src.At(end))) ++end;
      toks.push_back({TokKind::Name, src.Text().substr(pos, end - pos), pos, end});
      pos = end;
    } else if (c == '\'' || c == '"') {
      size_t end = src.SkipQuoted(pos);
      toks.push_back({TokKind::Literal, src.Text().substr(pos, end - pos), pos, end});
      pos = end;
    } else if (c == ':' || c == '|' || c == ';') {
      toks.push_back({c == ':'   ? TokKind::Colon
                      : c == '|' ? TokKind::Bar
                                 : TokKind::Semicolon,
                      {},
                      pos,
                      pos + 1});
      ++pos;
    } else if (c == '{') {
      size_t end = src.SkipCodeBlock(pos);
      // The two braces are dropped: for "{x;}" at pos 10 with end 14, Text is "x;".
      toks.push_back({TokKind::Action, src.Text().substr(pos + 1, end - pos - 2), pos, end});
      pos = end;
    } else {
      src.Fail(pos, std::string("unexpected character '") + c + "' in rules");
    }
  }
  // This sentinel guarantees that toks[k+1] exists whenever toks[k] is a Name, which startsRule
  // relies on.
  toks.push_back({TokKind::End, {}, sectionEnd, sectionEnd});
  return toks;
}

}  // namespace

GrammarFile ReadGrammarFile(const SourceText& src) {
  GrammarFile g;
  size_t pos = 0;
  // Declarations: only the prologue blocks matter here; bison reads the rest.
  bool rulesFound = false;
  while (pos < src.Size()) {
    char c = src.At(pos);
    if (c == '%' && src.At(pos + 1) == '{' && AtLineStart(src, pos)) {
      // The prologue text runs from just after "%{" up to and including the newline before "%}";
      // pos = end + 3 steps past "\n%}". PrologueLine is only taken from the first block.
      size_t end = src.Text().find("\n%}", pos);
      if (end == std::string::npos) src.Fail(pos, "unterminated %{ block");
      if (g.PrologueLine == 0) g.PrologueLine = src.LineOf(pos + 2) + 1;
      g.Prologue += src.Text().substr(pos + 2, end + 1 - (pos + 2));
      pos = end + 3;
    } else if (c == '%' && src.At(pos + 1) == '%' && AtLineStart(src, pos)) {
      pos += 2;
      rulesFound = true;
      break;
    } else if (c == '"' || c == '\'') {
      // Skipping quoted text keeps a "%%" or "%{" inside a string from being taken as a marker.
      pos = src.SkipQuoted(pos);
    } else if (src.IsCommentStart(pos)) {
      pos = src.SkipComment(pos);
    } else if (c == '{') {
      src.Fail(pos, "only %{ %} code blocks are supported in the declarations");
    } else {
      ++pos;
    }
  }
  if (!rulesFound) src.Fail(pos, "no rules section (%%)");

  size_t sectionEnd = 0;
  std::vector<Tok> toks = TokenizeRules(src, pos, sectionEnd);
  if (sectionEnd < src.Size()) {
    g.EpilogueLine = src.LineOf(sectionEnd) + 1;
    // The epilogue begins after the newline that follows the closing %%; without one, it stays
    // empty.
    size_t start = src.Text().find('\n', sectionEnd);
    g.Epilogue = start == std::string::npos ? std::string() : src.Text().substr(start + 1);
  }

  size_t i = 0;
  // A Name followed by a Colon starts a new rule, so a missing ';' between rules is accepted.
  auto startsRule = [&](size_t k) {
    return toks[k].Kind == TokKind::Name && toks[k + 1].Kind == TokKind::Colon;
  };
  while (toks[i].Kind != TokKind::End) {
    // Stray semicolons between rules are ignored.
    if (toks[i].Kind == TokKind::Semicolon) {
      ++i;
      continue;
    }
    if (!startsRule(i)) src.Fail(toks[i].Pos, "a rule must start with \"name:\"");
    const std::string lhs = toks[i].Text;
    i += 2;
    for (;;) {  // one alternative per pass
      GrammarRule rule;
      rule.Lhs = lhs;
      for (;;) {
        const Tok& t = toks[i];
        if (t.Kind == TokKind::End || t.Kind == TokKind::Bar || t.Kind == TokKind::Semicolon ||
            startsRule(i))
          break;
        if (t.Kind == TokKind::Prec) {
          // %prec and its symbol are both consumed without counting toward Length.
          if (toks[i + 1].Kind != TokKind::Name && toks[i + 1].Kind != TokKind::Literal)
            src.Fail(t.Pos, "%prec needs a symbol");
          i += 2;
          continue;
        }
        if (t.Kind == TokKind::Empty) {
          ++i;
          continue;
        }
        if (t.Kind == TokKind::Action) {
          // An action may come only once, and the check below rejects any symbol after it, so the
          // action must be last.
          if (rule.HasAction) src.Fail(t.Pos, "a rule may have one action only");
          rule.HasAction = true;
          rule.Action = t.Text;
          rule.ActionLine = src.LineOf(t.Pos);
          ++i;
          continue;
        }
        if (t.Kind != TokKind::Name && t.Kind != TokKind::Literal)
          src.Fail(t.Pos, "unexpected token in rule");
        if (rule.HasAction) src.Fail(t.Pos, "mid-rule actions are not supported");
        // Both names and quoted literals count as symbols for the $n range check.
        ++rule.Length;
        ++i;
      }
      g.Rules.push_back(std::move(rule));
      if (toks[i].Kind == TokKind::Bar) {
        ++i;
        continue;
      }
      break;
    }
  }
  return g;
}

// Strings and comments are copied unchanged, so any $ inside them is left as written.
std::string TranslateAction(const SourceText& src, const GrammarRule& rule) {
  // Positions in the action are reported against the grammar file by line only.
  const std::string& code = rule.Action;
  std::string out;
  auto fail = [&](size_t at, const std::string& message) {
    // The reported line is ActionLine plus the number of newlines in the action before the error
    // position.
    int line = rule.ActionLine;
    for (size_t k = 0; k < at && k < code.size(); ++k)
      if (code[k] == '\n') ++line;
    throw InputError(src.FileName() + ":" + std::to_string(line) + ": " + message);
  };
  // This view lets the skipping helpers work on the action text alone, with positions relative to
  // it.
  SourceText view(src.FileName(), code);
  size_t pos = 0;
  while (pos < code.size()) {
    char c = code[pos];
    if (c == '"' || c == '\'') {
      size_t end = view.SkipQuoted(pos);
      out.append(code, pos, end - pos);
      pos = end;
    } else if (view.IsCommentStart(pos)) {
      size_t end = view.SkipComment(pos);
      out.append(code, pos, end - pos);
      pos = end;
    } else if (c == '@') {
      fail(pos, "locations (@) are not supported");
    } else if (c == '$') {
      char next = view.At(pos + 1);
      if (next == '$') {
        out += "yyval.yystring";
        pos += 2;
      } else if (std::isdigit(static_cast<unsigned char>(next))) {
        size_t end = pos + 1;
        int n = 0;
        while (std::isdigit(static_cast<unsigned char>(view.At(end)))) {
          n = n * 10 + (view.At(end) - '0');
          // The cap stops n from overflowing on a long run of digits.
          if (n > 100000) fail(pos, "value reference out of range");
          ++end;
        }
        if (n < 1 || n > rule.Length)
          fail(pos, "$" + std::to_string(n) + " outside the rule's " + std::to_string(rule.Length) +
                        " symbols");
        // The last symbol is at the top of the stack: with Length 3, $1 becomes yyv[yysp - 2] and
        // $3 becomes yyv[yysp - 0].
        out += "yyv[yysp - " + std::to_string(rule.Length - n) + "].yystring";
        pos = end;
      } else {
        fail(pos, "only $$ and $1..$n are supported as value references");
      }
    } else {
      out += c;
      ++pos;
    }
  }
  return out;
}

}  // namespace tablegen
