/*
 * Compiles one expression text into a tree and resolves its names for the parser's builder.
 * CompileWith clears the previous state and runs the parse routine; only then does it store the
 * built tree and merge the referenced names, so a parse that raises leaves Expression empty.
 * During the parse the builder calls OnIdentifier for each name: qualified names become field
 * nodes through the host's datasets, and a few names become function nodes here. Field references
 * update the counters, SingleField and the recorded Fields that callers read after compiling.
 */
#include "engine/sql/expr/MainExpr.h"

#include "engine/sql/MiraErrors.h"
#include "engine/sql/StmtTables.h"
#include "engine/sql/expr/ExprConditions.h"
#include "engine/sql/expr/ExprDateTime.h"
#include "engine/sql/expr/ExprFields.h"
#include "engine/sql/expr/ExprLiterals.h"
#include "engine/sql/expr/ExprMath.h"
#include "engine/sql/expr/ExprMessages.h"
#include "engine/sql/expr/ExprParser.h"
#include "engine/sql/expr/ExprStrings.h"
#include "platform/Format.h"

namespace {

[[noreturn]] void ParametersInvalid(const std::string& name) {
  throw EExpression(Format(ExprMessages::ParametersInvalid, {name}));
}

int Count(const std::unique_ptr<TParameterList>& params) {
  return params ? params->Count() : 0;
}

bool IsNumeric(TExprType t) {
  return t == ttFloat || t == ttInteger;
}

}  // namespace

TMainExpr::TMainExpr(TExprHost* analizer, TExprDataSet* defaultDataSet)
    : DefaultDataSet(defaultDataSet), Analizer(analizer) {}

void TMainExpr::Reset() {
  Expression.reset();
  DefaultDataSetRefs = 0;
  SingleField = nullptr;
  Fields.fill(nullptr);
  FieldCount = 0;
  IsComplex = false;
}

void TMainExpr::CompileWith(const TParseRoutine& parse) {
  Reset();
  TExprBuilder builder(this, MaxSizeMode);
  parse(builder);
  std::unique_ptr<TExpression> result = builder.TakeResult();
  for (const std::string& name : builder.ReferencedNames.Items())
    if (ReferencedFields.IndexOf(name) < 0) ReferencedFields.Add(name);
  IsComplex = builder.IsComplex;
  Expression = std::move(result);
}

bool TMainExpr::CheckWith(const TParseRoutine& parse) {
  CompileWith(parse);
  return DefaultDataSetRefs > 0;
}

void TMainExpr::ParseExpression(const std::string& text) {
  CompileWith([&](TExprBuilder& builder) { ParseExpressionText(text, builder); });
}

bool TMainExpr::CheckExpression(const std::string& text) {
  return CheckWith([&](TExprBuilder& builder) { ParseExpressionText(text, builder); });
}

std::unique_ptr<TExpression> TMainExpr::OnIdentifier(TExprBuilder& builder,
                                                     const std::string& qualifier,
                                                     const std::string& identifier,
                                                     std::unique_ptr<TParameterList>& params) {
  if (!qualifier.empty()) {
    // A qualified name with an argument list is not resolved here; returning null leaves it to the
    // builder.
    if (params) return nullptr;
    return FieldReference(qualifier, identifier);
  }
  std::unique_ptr<TExpression> node = Function(identifier, params);
  // Any function node resolved here marks the expression as complex.
  if (node) builder.IsComplex = true;
  return node;
}

std::unique_ptr<TExpression> TMainExpr::FieldReference(const std::string& qualifier,
                                                       const std::string& identifier) {
  if (Analizer == nullptr) throw EExpression(Format(ExprMessages::DataSetNotExists, {qualifier}));
  // A result-set column of the host is chosen before a dataset field of the same qualified name,
  // and it is not counted in the references.
  if (TExprResultField* column = Analizer->ResultSetField(qualifier + "." + identifier))
    return std::make_unique<TResultSetFieldExpr>(column);
  TExprDataSet* dataSet = Analizer->DataSetByName(qualifier);
  if (dataSet == nullptr) throw EExpression(Format(ExprMessages::DataSetNotExists, {qualifier}));
  bool isDefault = dataSet == DefaultDataSet;
  if (isDefault) ++DefaultDataSetRefs;
  if (ReferencedDataSets != nullptr) {
    int i = ReferencedDataSets->IndexOf(dataSet->Source());
    // A dataset seen for the first time gets a new entry; later references raise the RefCount of
    // the entry with the same Source.
    if (i < 0) {
      ReferencedDataSets->Add()->DataSet = dataSet->Source();
    } else {
      ++ReferencedDataSets->Items(i)->RefCount;
    }
  }
  TExprField* field = dataSet->FindField(identifier);
  if (field == nullptr) throw EExpression(Format(ExprMessages::FieldNotFound, {identifier}));
  // Only the first reference to the default dataset sets SingleField; at the second one
  // DefaultDataSetRefs is 2 and SingleField keeps the first field.
  if (isDefault && DefaultDataSetRefs == 1) SingleField = field;
  // Only the first MaxRecordedFields references are recorded; FieldCount stops at 10 and later
  // fields are not counted in it.
  if (FieldCount < MaxRecordedFields) Fields[static_cast<size_t>(FieldCount++)] = field;
  // The field node carries the qualifier and the field name as two string literal arguments.
  auto names = std::make_unique<TParameterList>();
  names->Add(std::make_unique<TStringLiteral>(qualifier));
  names->Add(std::make_unique<TStringLiteral>(identifier));
  return std::make_unique<TFieldExpr>(std::move(names), field, Analizer, this);
}

std::unique_ptr<TExpression> TMainExpr::Function(const std::string& name,
                                                 std::unique_ptr<TParameterList>& params) {
  if (name == "NOW") {
    // Any argument list given to NOW is refused.
    if (params) ParametersInvalid(name);
    return std::make_unique<TNowExpr>();
  }
  if (name == "SQLTRIM") {
    if (Count(params) != 3) ParametersInvalid(name);
    // The trim character is read at compile time, so the first argument must already be readable
    // as text; it is checked again at each evaluation.
    if ((*params)[0].GetAsString().size() != 1) throw EExpression(ExprMessages::TrimCharLength);
    return std::make_unique<TSQLTrimExpr>(std::move(params));
  }
  if (name == "ROUNDDEC" || name == "TRUNCDEC") {
    // The second argument must be exactly Integer, so a Boolean count is refused here.
    if (Count(params) != 2 || !IsNumeric((*params)[0].GetExprType()) ||
        (*params)[1].GetExprType() != ttInteger)
      ParametersInvalid(name);
    return std::make_unique<TRoundDecExpr>(std::move(params), name == "ROUNDDEC");
  }
  if (name == "ISNULL") {
    if (Count(params) != 2) ParametersInvalid(name);
    return std::make_unique<TISNULLExpr>(std::move(params));
  }
  if (Analizer != nullptr) {
    if (const TExprUserFunction* function = Analizer->FindUserFunction(name)) {
      bool accept = Analizer->CheckUserFunction(function->Name, params.get());
      // A user function is refused when the host rejects its arguments or cannot evaluate user
      // functions.
      if (!accept || !Analizer->CanSolveUserFunctions()) ParametersInvalid(name);
      return std::make_unique<TExfunctionsExpr>(std::move(params), Analizer, *function);
    }
  }
  // Null means the name is unknown here and is left to the built-in functions.
  return nullptr;
}
