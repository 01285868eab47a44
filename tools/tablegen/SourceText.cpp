/*
 * Loads input files whole and answers questions about positions in them. LineOf turns a position
 * into a line number, and Fail uses it to throw an InputError reading "file:line: message". The
 * Skip methods step over quoted text, comments and brace-balanced code blocks; SkipCodeBlock calls
 * the other two so that braces inside strings, characters and comments are not counted.
 */
#include "SourceText.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tablegen {

SourceText SourceText::Load(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw InputError(fileName + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return SourceText(fileName, text.str());
}

int SourceText::LineOf(size_t pos) const {
  pos = std::min(pos, FText.size());
  return 1 + static_cast<int>(std::count(FText.begin(), FText.begin() + pos, '\n'));
}

void SourceText::Fail(size_t pos, const std::string& message) const {
  throw InputError(FFileName + ":" + std::to_string(LineOf(pos)) + ": " + message);
}

size_t SourceText::SkipQuoted(size_t open) const {
  const char quote = At(open);
  size_t pos = open + 1;
  while (pos < FText.size()) {
    char c = FText[pos];
    if (c == '\\') {
      // A backslash consumes the next character too, so an escaped quote does not close the text.
      pos += 2;
      continue;
    }
    if (c == quote) return pos + 1;
    if (c == '\n') break;
    ++pos;
  }
  Fail(open, "unterminated quoted text");
}

size_t SourceText::SkipComment(size_t start) const {
  if (At(start + 1) == '/') {
    size_t end = FText.find('\n', start);
    // A line comment ends at its line feed, which is left for the caller to see.
    return end == std::string::npos ? FText.size() : end;
  }
  size_t end = FText.find("*/", start + 2);
  if (end == std::string::npos) Fail(start, "unterminated comment");
  return end + 2;
}

size_t SourceText::SkipCodeBlock(size_t open) const {
  int depth = 0;
  size_t pos = open;
  while (pos < FText.size()) {
    char c = FText[pos];
    if (c == '"' || c == '\'') {
      pos = SkipQuoted(pos);
    } else if (IsCommentStart(pos)) {
      pos = SkipComment(pos);
    } else {
      if (c == '{') ++depth;
      // depth starts at 0 and the '{' at open raises it to 1, so the matching '}' is the one that
      // brings it back to 0.
      if (c == '}' && --depth == 0) return pos + 1;
      ++pos;
    }
  }
  Fail(open, "unbalanced braces in code");
}

std::string CppStringLiteral(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Only quotes, backslashes and line feeds are escaped; every other byte, including other
    // control characters, is copied as it is.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace tablegen
