// What the statement model refers to but does not define: the datasets and fields that the
// analyser resolves names to (never owned by the model), and the compiled expressions
// ("resolvers") that items own. The model stays independent of the expression compiler, which
// itself reads the model: the deleter travels with the pointer and is chosen where the
// expression is created, where its class is known.
#pragma once

#include <memory>

class TDataSet;
class TField;
class TMainExpr;

struct TResolverDeleter {
  void (*Free)(TMainExpr*) = nullptr;
  void operator()(TMainExpr* expr) const {
    if (Free) Free(expr);
  }
};

// An owned compiled expression, or none.
using TResolverPtr = std::unique_ptr<TMainExpr, TResolverDeleter>;

// Hands an expression to the model; E is TMainExpr or a class derived from it.
template <class E>
TResolverPtr OwnResolver(std::unique_ptr<E> expr) {
  return TResolverPtr(expr.release(),
                      TResolverDeleter{[](TMainExpr* e) { delete static_cast<E*>(e); }});
}
