// ox_tablegen: writes the compiled-in tables of the SQL processor's scanners and parsers.
//
//   ox_tablegen parser --grammar G.y --xml G.xml --header G.h --class TmrParser
//                      --prefix mryacc --out G.cpp --tokens G_tokens.h
//       G.xml and G.h are bison's report and header for G.y (bison --xml --defines
//       -Dlr.default-reduction=accepting); the tables take the automaton from the report.
//   ox_tablegen lexer --rules S.l --class TmrLexer --out S.cpp
//
// cmake/ParseTables.cmake runs both at build time.
#include <iostream>
#include <map>
#include <string>

#include "LexerGen.h"
#include "ParserGen.h"
#include "SourceText.h"

namespace {

int Usage() {
  std::cerr << "usage: ox_tablegen parser --grammar G.y --xml G.xml --header G.h --class C "
               "--prefix P --out G.cpp --tokens T.h\n"
               "       ox_tablegen lexer --rules S.l --class C --out S.cpp\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  std::map<std::string, std::string> args;
  for (int i = 2; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  if ((argc - 2) % 2 != 0) return Usage();
  auto need = [&](const char* name) -> const std::string& {
    auto it = args.find(name);
    if (it == args.end()) throw tablegen::InputError(std::string("missing ") + name);
    return it->second;
  };
  try {
    if (mode == "parser") {
      tablegen::ParserGenOptions o;
      o.Grammar = need("--grammar");
      o.XmlReport = need("--xml");
      o.BisonHeader = need("--header");
      o.ClassName = need("--class");
      o.Prefix = need("--prefix");
      o.OutputSource = need("--out");
      o.OutputTokens = need("--tokens");
      tablegen::GenerateParser(o);
    } else if (mode == "lexer") {
      tablegen::LexerGenOptions o;
      o.Rules = need("--rules");
      o.ClassName = need("--class");
      o.OutputSource = need("--out");
      tablegen::GenerateLexer(o);
    } else {
      return Usage();
    }
  } catch (const std::exception& e) {
    std::cerr << "ox_tablegen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
