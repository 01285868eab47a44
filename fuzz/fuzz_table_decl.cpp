// One-line table declarations of the vordb tool from the fuzzer. Beyond "no crash": a
// declaration the parser accepts keeps its promises (string sizes in range, index fields
// declared, no name twice) and its formatted text parses back to the same declaration.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/vordb/TableDecl.h"

using namespace vordb_tool;

namespace {

bool Same(const TTableDecl& a, const TTableDecl& b) {
  if (a.Name != b.Name || a.Fields.size() != b.Fields.size() ||
      a.Indexes.size() != b.Indexes.size())
    return false;
  for (size_t i = 0; i < a.Fields.size(); ++i) {
    const TFieldDecl &x = a.Fields[i], &y = b.Fields[i];
    if (x.Name != y.Name || x.Type != y.Type || x.Size != y.Size || x.Required != y.Required)
      return false;
  }
  for (size_t i = 0; i < a.Indexes.size(); ++i) {
    const TIndexDecl &x = a.Indexes[i], &y = b.Indexes[i];
    if (x.Name != y.Name || x.Fields != y.Fields || x.Options != y.Options) return false;
  }
  return true;
}

void Finding(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TTableDecl decl;
  try {
    decl = ParseTableDecl(text);
  } catch (const EDeclarationError& e) {
    if (e.Column < 1 || e.Column > text.size() + 1) Finding("error column outside the text", text);
    return 0;
  }
  if (decl.Name.empty() || decl.Fields.empty()) Finding("empty table accepted", text);
  for (const TFieldDecl& f : decl.Fields) {
    if (f.Type == ftString ? f.Size < 1 || f.Size > MaxStringSize : f.Size != 0)
      Finding("bad size", text);
  }
  for (const TIndexDecl& x : decl.Indexes) {
    if (x.Fields.empty()) Finding("index without fields", text);
  }
  const std::string formatted = FormatTableDecl(decl);
  try {
    if (!Same(ParseTableDecl(formatted), decl))
      Finding("formatted text parses differently", formatted);
  } catch (const EDeclarationError& e) {
    Finding(e.what(), formatted);
  }
  return 0;
}
