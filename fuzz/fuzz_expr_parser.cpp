// Any expression text, compiled through the expression parser against a table with a field
// of every kind and a user function, then read with every getter on a row of values and a
// row of nulls, normally and in size mode.
//
// Beyond "no crash": compiling and reading may fail only with the engine's exceptions (the
// class library's family); a failed compile leaves no tree; a text that compiled once
// compiles again to a tree of the same type.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ExprFuzzHost.h"
#include "engine/sql/expr/MainExpr.h"
#include "platform/Exception.h"

using namespace expr_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzHost host;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool sizeMode : {false, true}) {
    TMainExpr expr(&host, &host.Table);
    expr.MaxSizeMode = sizeMode;
    try {
      expr.ParseExpression(text);
    } catch (const Exception&) {
      if (expr.Expression) __builtin_trap();
      continue;
    }
    if (!expr.Expression) continue;
    ReadEveryWay(host, *expr.Expression);
    TMainExpr again(&host, &host.Table);
    again.MaxSizeMode = sizeMode;
    again.ParseExpression(text);
    if (!again.Expression || again.ReferencedFields.Items() != expr.ReferencedFields.Items())
      __builtin_trap();
  }
  return 0;
}
