// Writes a scanner's automaton tables, its yylex and its rule actions from its rules file.
#pragma once

#include <string>

namespace tablegen {

struct LexerGenOptions {
  std::string Rules;         // the rules file
  std::string ClassName;     // the concrete scanner class, e.g. TmrLexer
  std::string OutputSource;  // the generated .cpp
};

void GenerateLexer(const LexerGenOptions& options);

}  // namespace tablegen
