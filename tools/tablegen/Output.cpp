/*
 * Builds a generated file in memory and counts its newlines, so that Code can follow a copied
 * block with a "#line" giving the generated file's true next line. Array lays out numeric tables
 * sixteen values per row. Save compares the text with what is on disk and writes only on a
 * difference.
 */
#include "Output.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "SourceText.h"

namespace tablegen {

Output& Output::operator<<(const std::string& text) {
  FText += text;
  // FLines is the number of completed lines, so the current line is FLines + 1.
  FLines += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return *this;
}

void Output::Code(const std::string& code, int line, const std::string& sourceFile) {
  // This guarantees that "#line" starts its own line.
  if (!FText.empty() && FText.back() != '\n') *this << "\n";
  *this << "#line " << line << " " << CppStringLiteral(sourceFile) << "\n";
  *this << code;
  if (code.empty() || code.back() != '\n') *this << "\n";
  *this << "#line " << FLines + 2 << " " << CppStringLiteral(FFileName) << "\n";
}

void Output::Array(const std::string& type, const std::string& name,
                   const std::vector<long long>& values) {
  *this << "const " << type << " " << name << "[] = {";
  if (values.empty()) *this << "0";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i % 16 == 0) *this << "\n   ";
    *this << " " << values[i] << (i + 1 < values.size() ? "," : "");
  }
  *this << "};\n";
}

void Output::Save() const {
  {
    std::ifstream in(FFileName, std::ios::binary);
    if (in) {
      std::ostringstream old;
      old << in.rdbuf();
      // Identical content returns without opening the file for writing, leaving its timestamp
      // alone.
      if (old.str() == FText) return;
    }
  }
  std::ofstream out(FFileName, std::ios::binary | std::ios::trunc);
  out << FText;
  out.close();
  // The stream state is checked after close so that failed flushes are caught too.
  if (!out) throw InputError(FFileName + ": cannot be written");
}

}  // namespace tablegen
