// Test support for expressions: in-memory datasets whose current row expressions read, a
// host that resolves them by name, and a compact prefix notation that drives the
// expression builder the way the expression parser does.
//
// Notation: an atom is a number (with "." or "e" a numeric text, else an integer text), a
// quoted string ('' inside single quotes is one quote; double quotes take the text as it
// is), TRUE, FALSE, a name or a qualified name (called without arguments). A list
// (head args...) is an operator or a call: + - * / ^ div mod shl shr and or xor and the six
// comparisons take two operands; u- (sign), u+ and not one; (paren x) marks parentheses;
// (cast x TYPE); (if ...), (FLOAT ...), (INTEGER ...), (BOOLEAN ...);
// (case (when c v) ... [(else v)]); (between x lo hi), (notbetween ...); (in x a b ...),
// (notin ...); (like x pattern [escape]), (notlike ...). Any other head is a function call
// with its arguments; (F) is a call with an empty pair of parentheses.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/schema/FieldTypes.h"
#include "engine/sql/expr/ExprBuilder.h"
#include "engine/sql/expr/ExprSources.h"
#include "engine/sql/expr/MainExpr.h"

namespace expr_test {

class TestDataSet;

// A field holding one value per row; a Null variant is a null value.
class TestField : public TExprField {
 public:
  TestField(TestDataSet* owner, std::string name, int dataType, int size)
      : Name(std::move(name)), FOwner(owner), FType(dataType), FSize(size) {}

  bool IsNull() const override { return Cell().IsNull(); }
  std::string AsString() const override { return Cell().AsString(); }
  double AsFloat() const override { return Cell().AsFloat(); }
  int32_t AsInteger() const override { return Cell().AsInteger(); }
  bool AsBoolean() const override { return Cell().AsBoolean(); }
  int DataType() const override { return FType; }
  int Size() const override { return FSize; }
  TExprDataSet* DataSet() const override;

  std::string Name;
  std::vector<TExprVariant> Rows;
  mutable int Reads = 0;

 private:
  const TExprVariant& Cell() const;

  TestDataSet* FOwner;
  int FType;
  int FSize;
};

class TestDataSet : public TExprDataSet {
 public:
  TestField& AddField(const std::string& name, int dataType, int size = 0);
  TExprField* FindField(const std::string& name) override;
  // A stand-in identity: the statement lists only compare these pointers.
  TDataSet* Source() const override {
    return reinterpret_cast<TDataSet*>(const_cast<char*>(&FIdentity));
  }

  std::vector<std::unique_ptr<TestField>> Fields;
  int Row = 0;

 private:
  char FIdentity = 0;
};

class TestResultField : public TExprResultField {
 public:
  bool IsNull() const override { return Value.IsNull(); }
  std::string AsString() const override { return Value.AsString(); }
  double AsFloat() const override { return Value.AsFloat(); }
  int32_t AsInteger() const override { return Value.AsInteger(); }
  bool AsBoolean() const override { return Value.AsBoolean(); }
  TExprType ExprType() const override { return Type; }

  TExprType Type = ttString;
  TExprVariant Value;
};

// Datasets by name (upper case), result-set columns, null rows and user functions.
class TestHost : public TExprHost {
 public:
  TestDataSet& AddDataSet(const std::string& name);

  TExprDataSet* DataSetByName(const std::string& name) override;
  TExprResultField* ResultSetField(const std::string& qualifiedName) override;
  bool IsOnNullRow(const TExprDataSet* dataSet) const override;
  const TExprUserFunction* FindUserFunction(const std::string& name) override;
  bool CheckUserFunction(const std::string& name, TParameterList* params) override;
  bool CanSolveUserFunctions() const override { return Solver != nullptr; }
  void SolveUserFunction(const std::string& name, TParameterList* params,
                         TExprVariant& value) override;

  std::map<std::string, std::unique_ptr<TestDataSet>> DataSets;
  std::map<std::string, TestResultField> ResultFields;
  std::set<const TExprDataSet*> NullRows;
  std::vector<TExprUserFunction> UserFunctions;
  bool AcceptUserFunctions = true;
  std::function<TExprVariant(const std::string&, TParameterList*)> Solver;
  int Solves = 0;
};

// Table T of one row: I integer 7, F float 2.5, S string(10) 'Abc', B boolean TRUE,
// D date-time 2001-12-31 13:45:30.250, M memo 'memo text', BL blob, and the nulls NI, NF,
// NS, NB.
TestDataSet& AddSampleTable(TestHost& host);

// Drives `builder` with the notation; raises EMiraError with the builder's message for an
// unknown identifier, as the parser reports it.
void BuildNotation(const std::string& notation, TExprBuilder& builder);

// A compiled expression over `host` (which may be null) for `defaultDataSet`.
std::unique_ptr<TMainExpr> Compile(const std::string& notation, TExprHost* host = nullptr,
                                   TExprDataSet* defaultDataSet = nullptr,
                                   bool maxSizeMode = false);

// A compiled expression of an expression text, through the expression parser.
std::unique_ptr<TMainExpr> CompileText(const std::string& text, TExprHost* host = nullptr,
                                       TExprDataSet* defaultDataSet = nullptr,
                                       bool maxSizeMode = false);

// "Integer 2", "Float 2.5", "String 1a", "Boolean TRUE", read by the getter of the
// expression's type; "no expression" for an empty text; or the class and message of the
// exception raised while compiling or reading, e.g.
// "EExpression: Operator opMinus incompatible with String".
std::string Describe(const std::string& notation, TExprHost* host = nullptr,
                     TExprDataSet* defaultDataSet = nullptr);
// The same for an expression text.
std::string DescribeText(const std::string& text, TExprHost* host = nullptr,
                         TExprDataSet* defaultDataSet = nullptr);
std::string DescribeValue(const TExpression& e);
// The class name of one of the engine's exceptions, for messages.
std::string ExceptionTag(const std::exception& e);

}  // namespace expr_test
