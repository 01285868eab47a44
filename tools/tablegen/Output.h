// Text of a generated source file, with "#line" directives that point compiler messages at
// the hand-written code blocks and back at the generated file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tablegen {

class Output {
 public:
  explicit Output(std::string fileName) : FFileName(std::move(fileName)) {}

  Output& operator<<(const std::string& text);
  Output& operator<<(const char* text) { return *this << std::string(text); }
  Output& operator<<(long long value) { return *this << std::to_string(value); }
  Output& operator<<(int value) { return *this << std::to_string(value); }
  Output& operator<<(size_t value) { return *this << std::to_string(value); }

  // Copies a code block that starts at the given line of sourceFile, then returns to the
  // generated file's own numbering.
  void Code(const std::string& code, int line, const std::string& sourceFile);
  // "static const <type> name[] = {...};" with values (a single 0 for an empty list: C++
  // has no empty arrays, and the tables carry their counts beside them).
  void Array(const std::string& type, const std::string& name,
             const std::vector<long long>& values);

  // Writes the file only when its content changed, so that dependants are not rebuilt.
  void Save() const;

 private:
  std::string FFileName;
  std::string FText;
  int FLines = 0;
};

}  // namespace tablegen
