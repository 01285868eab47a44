// Reading the hand-written inputs of the table generator: whole files, positions as line
// numbers, and C++ code blocks (braces matched outside strings, characters and comments).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tablegen {

// A failure in an input file, reported as "<file>:<line>: <message>".
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SourceText {
 public:
  SourceText(std::string fileName, std::string text)
      : FFileName(std::move(fileName)), FText(std::move(text)) {}
  static SourceText Load(const std::string& fileName);

  const std::string& FileName() const { return FFileName; }
  const std::string& Text() const { return FText; }
  size_t Size() const { return FText.size(); }
  char At(size_t pos) const { return pos < FText.size() ? FText[pos] : '\0'; }
  int LineOf(size_t pos) const;
  [[noreturn]] void Fail(size_t pos, const std::string& message) const;

  // Given the position of a '{', the position just past its matching '}'.
  size_t SkipCodeBlock(size_t open) const;
  // Given the position of a quote character, the position just past the closing one.
  size_t SkipQuoted(size_t open) const;
  // Given the position of "/*" or "//", the position just past the comment.
  size_t SkipComment(size_t start) const;
  bool IsCommentStart(size_t pos) const {
    return At(pos) == '/' && (At(pos + 1) == '*' || At(pos + 1) == '/');
  }

 private:
  std::string FFileName;
  std::string FText;
};

// The text as a C++ string literal.
std::string CppStringLiteral(std::string_view text);

}  // namespace tablegen
