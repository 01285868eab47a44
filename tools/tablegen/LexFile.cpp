/*
 * Splits a scanner rules file into lines and reads it in two passes. The definitions section
 * collects the "%{ %}" prologue, the start conditions and the named patterns. The rules section
 * reads, for each rule, an optional <conditions> list, a pattern and an action. Each pattern is
 * parsed into a tree by ParseRegex, with the named patterns as macros. Afterwards, "|" actions are
 * filled in from the rules below them, and every rejected input goes to src.Fail.
 */
#include "LexFile.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace tablegen {

namespace {

// Newline is not a blank because lines are cut at '\n'; '\r' counts as blank so CRLF line ends
// trim away.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// End of the line that contains pos (the position of its '\n' or the end of the text).
size_t LineEnd(const SourceText& src, size_t pos) {
  size_t end = src.Text().find('\n', pos);
  return end == std::string::npos ? src.Size() : end;
}

// The end of a pattern that starts at pos: the first blank outside quotes, classes and
// escapes.
size_t PatternEnd(const SourceText& src, size_t pos, size_t lineEnd) {
  // A backslash skips itself and the next character, so pos can land past lineEnd; the final min
  // clamps it back.
  bool inQuotes = false, inClass = false;
  while (pos < lineEnd) {
    char c = src.At(pos);
    if (c == '\\') {
      pos += 2;
      continue;
    }
    if (inQuotes) {
      if (c == '"') inQuotes = false;
    } else if (inClass) {
      if (c == ']') inClass = false;
    } else if (c == '"') {
      inQuotes = true;
    } else if (c == '[') {
      inClass = true;
      // A ']' right after '[' or '[^' belongs to the class.
      if (src.At(pos + 1) == '^') ++pos;
      if (src.At(pos + 1) == ']') ++pos;
    } else if (IsBlank(c)) {
      break;
    }
    ++pos;
  }
  return std::min(pos, lineEnd);
}

}  // namespace

LexFile ReadLexFile(const SourceText& src) {
  LexFile f;
  // Condition 0 is always INITIAL and inclusive; Exclusive runs parallel to ConditionNames by
  // index.
  f.ConditionNames.push_back("INITIAL");
  f.Exclusive.push_back(false);
  RegexMacros macros;

  size_t pos = 0;
  bool rulesFound = false;
  // Definitions.
  while (pos < src.Size()) {
    size_t end = LineEnd(src, pos);
    std::string line = src.Text().substr(pos, end - pos);
    std::string trimmed = Trim(line);
    // Only "%%" in the first column ends the definitions; pos moves past that line's newline,
    // clamped to the text size.
    if (line.rfind("%%", 0) == 0) {
      pos = std::min(end + 1, src.Size());
      rulesFound = true;
      break;
    }
    if (line.rfind("%{", 0) == 0) {
      // The closing "%}" must start a line. Several blocks are concatenated, but only the first
      // one's line is kept; its text begins on the line after "%{".
      size_t close = src.Text().find("\n%}", pos);
      if (close == std::string::npos) src.Fail(pos, "unterminated %{ block");
      if (f.PrologueLine == 0) f.PrologueLine = src.LineOf(pos) + 1;
      size_t start = std::min(end + 1, close + 1);
      // The copied text runs up to and including the newline before "%}".
      f.Prologue += src.Text().substr(start, close + 1 - start);
      // Whatever follows "%}" on its line is skipped.
      pos = std::min(LineEnd(src, close + 1) + 1, src.Size());
      continue;
    }
    if (trimmed.empty() || trimmed.rfind("//", 0) == 0) {
      pos = end + 1;
      continue;
    }
    if (line.rfind("%s", 0) == 0 || line.rfind("%x", 0) == 0) {
      bool exclusive = line[1] == 'x';
      std::istringstream names(line.substr(2));
      std::string name;
      while (names >> name) {
        // Duplicates include INITIAL, so "%s INITIAL" fails.
        if (std::find(f.ConditionNames.begin(), f.ConditionNames.end(), name) !=
            f.ConditionNames.end())
          src.Fail(pos, "start condition " + name + " declared twice");
        if (!std::all_of(name.begin(), name.end(), IsNameChar))
          src.Fail(pos, "bad start condition name " + name);
        f.ConditionNames.push_back(name);
        f.Exclusive.push_back(exclusive);
      }
      pos = end + 1;
      continue;
    }
    // line is not empty here, because its trimmed form was not.
    if (line[0] == '%') src.Fail(pos, "unknown directive " + line);
    if (IsBlank(line[0])) src.Fail(pos, "definitions start at the beginning of the line");
    size_t nameEnd = 0;
    while (nameEnd < line.size() && IsNameChar(line[nameEnd])) ++nameEnd;
    std::string name = line.substr(0, nameEnd);
    std::string pattern = Trim(line.substr(nameEnd));
    // For "DIGIT [0-9]", name is "DIGIT" and pattern is "[0-9]". The pattern is stored as raw text
    // and parsed only where {DIGIT} is used.
    if (name.empty() || nameEnd == line.size() || !IsBlank(line[nameEnd]) || pattern.empty())
      src.Fail(pos, "a definition is a name, blanks and a pattern");
    if (!macros.emplace(name, pattern).second) src.Fail(pos, name + " defined twice");
    pos = end + 1;
  }
  if (!rulesFound) src.Fail(pos, "no rules section (%%)");

  // Rules.
  bool sawEnd = false;
  while (pos < src.Size()) {
    size_t end = LineEnd(src, pos);
    std::string line = src.Text().substr(pos, end - pos);
    std::string trimmed = Trim(line);
    // The second "%%" ends the rules: everything after its line is the epilogue, numbered from the
    // following line.
    if (line.rfind("%%", 0) == 0) {
      f.EpilogueLine = src.LineOf(pos) + 1;
      f.Epilogue = end < src.Size() ? src.Text().substr(end + 1) : std::string();
      sawEnd = true;
      break;
    }
    if (trimmed.empty() || trimmed.rfind("//", 0) == 0) {
      pos = end + 1;
      continue;
    }
    // Indented lines are refused, so a braced action spanning lines must be consumed whole by
    // SkipCodeBlock below.
    if (IsBlank(line[0])) src.Fail(pos, "a rule's pattern starts at the beginning of the line");

    LexRule rule;
    rule.Line = src.LineOf(pos);
    const std::string where = src.FileName() + ":" + std::to_string(rule.Line);
    size_t p = pos;
    if (src.At(p) == '<') {
      size_t close = src.Text().find('>', p);
      // The condition list has to close on the rule's own line.
      if (close == std::string::npos || close > end) src.Fail(p, "unterminated <conditions>");
      std::string list = src.Text().substr(p + 1, close - p - 1);
      // "<*>" includes the exclusive conditions too.
      if (list == "*") {
        for (size_t c = 0; c < f.ConditionNames.size(); ++c)
          rule.Conditions.push_back(static_cast<int>(c));
      } else {
        std::stringstream names(list);
        std::string name;
        while (std::getline(names, name, ',')) {
          name = Trim(name);
          auto it = std::find(f.ConditionNames.begin(), f.ConditionNames.end(), name);
          if (it == f.ConditionNames.end()) src.Fail(p, "undeclared start condition " + name);
          rule.Conditions.push_back(static_cast<int>(it - f.ConditionNames.begin()));
        }
      }
      p = close + 1;
    } else {
      // Without a list, the rule applies in every inclusive condition, which always includes
      // INITIAL.
      for (size_t c = 0; c < f.ConditionNames.size(); ++c)
        if (!f.Exclusive[c]) rule.Conditions.push_back(static_cast<int>(c));
    }
    size_t patEnd = PatternEnd(src, p, end);
    rule.Pattern = src.Text().substr(p, patEnd - p);
    if (rule.Pattern.empty()) src.Fail(p, "empty pattern");
    // where ("file:line") prefixes regex error messages; only here is a leading '^' allowed.
    rule.Tree = ParseRegex(rule.Pattern, macros, where, true, rule.Anchored);

    size_t a = patEnd;
    while (a < end && IsBlank(src.At(a))) ++a;
    // If nothing follows the pattern, a equals end and the action is empty, meaning the text is
    // skipped.
    rule.ActionLine = src.LineOf(a);
    if (src.At(a) == '{') {
      // A braced action is taken from '{' up to where SkipCodeBlock stops. Only blanks or a "//"
      // comment may follow it on that line, and reading resumes after that line, which may be
      // several lines down.
      size_t close = src.SkipCodeBlock(a);
      rule.Action = src.Text().substr(a, close - a);
      size_t rest = close;
      size_t restEnd = LineEnd(src, close);
      std::string tail = Trim(src.Text().substr(rest, restEnd - rest));
      if (!tail.empty() && tail.rfind("//", 0) != 0)
        src.Fail(close, "text after the action's closing brace");
      pos = restEnd + 1;
    } else {
      // An unbraced action is the rest of the line, possibly "|" or empty.
      rule.Action = Trim(src.Text().substr(a, end - a));
      pos = end + 1;
    }
    f.Rules.push_back(std::move(rule));
  }
  (void)sawEnd;

  // "|" takes the action of the next rule that has its own.
  for (size_t k = f.Rules.size(); k-- > 0;) {
    if (f.Rules[k].Action != "|") continue;
    if (k + 1 >= f.Rules.size() || f.Rules[k + 1].Action == "|")
      src.Fail(0, "rule at line " + std::to_string(f.Rules[k].Line) +
                      ": \"|\" needs a following rule with an action");
    f.Rules[k].Action = f.Rules[k + 1].Action;
    f.Rules[k].ActionLine = f.Rules[k + 1].ActionLine;
  }
  // A rules section with no rules, or only comments, is refused after the "|" pass.
  if (f.Rules.empty()) src.Fail(src.Size(), "no rules");
  return f;
}

}  // namespace tablegen
