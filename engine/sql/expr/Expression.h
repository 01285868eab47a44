// The base of every node of a compiled expression, the owned argument list and the base
// of function nodes. A node answers its type and reads its value for the current rows of
// the datasets it refers to. The base readings only widen (Boolean -> Integer -> Float ->
// String); every narrower reading must come from the node's class, otherwise it fails with
// "Cannot read <type> as <wanted>".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ExprType.h"

class TExpression {
 public:
  virtual ~TExpression() = default;

  virtual std::string GetAsString() const;
  virtual double GetAsFloat() const;
  virtual int32_t GetAsInteger() const;
  virtual bool GetAsBoolean() const;
  virtual TExprType GetExprType() const = 0;
  virtual bool GetIsNull() const { return false; }

  // Set when a column is compiled to learn its display width: readings then estimate the
  // widest text instead of reading data.
  bool MaxSizeMode = false;
};

// The arguments of a function, in written order; owns them.
class TParameterList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TExpression& operator[](int i) const { return *FItems[static_cast<size_t>(i)]; }
  void Add(std::unique_ptr<TExpression> item) { FItems.push_back(std::move(item)); }
  std::unique_ptr<TExpression> Take(int i) { return std::move(FItems[static_cast<size_t>(i)]); }

 private:
  std::vector<std::unique_ptr<TExpression>> FItems;
};

// A node computed from an argument list, which may be absent.
class TFunction : public TExpression {
 public:
  explicit TFunction(std::unique_ptr<TParameterList> params) : FParams(std::move(params)) {}

  TParameterList* Params() const { return FParams.get(); }
  int ParamCount() const { return FParams ? FParams->Count() : 0; }
  TExpression& Param(int i) const { return (*FParams)[i]; }

 protected:
  // Raises EExpression "Parameter(s) invalid for function <name>" unless there are exactly
  // `count` arguments.
  void RequireParams(int count, const char* name) const;

  std::unique_ptr<TParameterList> FParams;
};

// Shorthand for building argument lists in code.
std::unique_ptr<TParameterList> MakeParams(std::vector<std::unique_ptr<TExpression>> items);
