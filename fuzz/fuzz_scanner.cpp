// Any statement text: the scanners either return tokens up to the end or raise EMiraError,
// and the parser either finishes or reports; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "engine/sql/MiraError.h"
#include "engine/sql/grammars/TestGrammars.h"

namespace {

// More tokens than any input can produce: a scanner that gets here does not end.
constexpr int kTokenLimit = 1 << 22;

template <typename Lexer>
void ScanAll(const std::string& text) {
  std::istringstream in(text);
  std::ostringstream echo, errors;
  Lexer lexer;
  lexer.yyinput = &in;
  lexer.yyoutput = &echo;
  lexer.yyerrorfile = &errors;
  try {
    for (int n = 0; lexer.yylex() != 0; ++n)
      if (n == kTokenLimit) __builtin_trap();
  } catch (const EMiraError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ScanAll<TCalcLexer>(text);
  ScanAll<TProbeLexer>(text);

  std::istringstream in(text);
  TCalcLexer lexer;
  lexer.yyinput = &in;
  TCalcParser parser;
  parser.yylexer = &lexer;
  try {
    const int result = parser.yyparse();
    if (result != 0 && result != 1) __builtin_trap();
  } catch (const EMiraError&) {
    // the scanner's refusals and the grammar's THROW statement
  }
  return 0;
}
