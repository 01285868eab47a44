// Writes a grammar's parse tables, its parser's yyparse and yyaction, and its token numbers,
// from bison's XML report of the LALR(1) automaton and the grammar file itself.
#pragma once

#include <string>

namespace tablegen {

struct ParserGenOptions {
  std::string Grammar;       // the .y file
  std::string XmlReport;     // bison --xml
  std::string BisonHeader;   // bison --defines
  std::string ClassName;     // the concrete parser class, e.g. TmrParser
  std::string Prefix;        // table names and the token namespace, e.g. mryacc
  std::string OutputSource;  // the generated .cpp
  std::string OutputTokens;  // the generated token header
};

void GenerateParser(const ParserGenOptions& options);

}  // namespace tablegen
