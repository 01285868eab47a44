/*
 * Builds the leaf nodes that read live data: a statement's table field, a result-set column, a
 * field seen by the query's own filter, and a user function solved by the query host. Field type
 * numbers map to expression types through ordered ranges of the field type constants. Binary
 * fields, and memo fields in filters, are never read and yield empty text, 0 or false. In size
 * mode, string-like leaves report blank text of their width instead of a value.
 */
#include "engine/sql/expr/ExprFields.h"

#include "engine/schema/FieldTypes.h"

namespace {

constexpr int MemoDisplayWidth = 10;

bool IsStringType(int t) {
  return t == ftString || t == ftFixedChar || t == ftWideString;
}

bool IsMemoType(int t) {
  return t == ftMemo || t == ftFmtMemo;
}

std::string SizeModeText(const TExprField& field) {
  // A memo has a fixed width of 10; a size of zero or below yields empty text.
  if (IsMemoType(field.DataType())) return std::string(MemoDisplayWidth, ' ');
  int size = field.Size();
  return std::string(size > 0 ? static_cast<size_t>(size) : 0, ' ');
}

}  // namespace

bool IsUnreadableFieldType(int t) {
  // The ranges depend on the numeric order of the field type constants.
  return t == ftBytes || t == ftVarBytes || t == ftBlob || t == ftGraphic ||
         (t >= ftParadoxOle && t <= ftCursor) || (t >= ftADT && t <= ftDataSet);
}

TExprType FieldExprType(int t) {
  if (t == ftBoolean) return ttBoolean;
  // Every type numbered from ftFloat to ftDateTime reads as Float. Unreadable binary types are
  // typed Integer, matching the 0 they read as.
  if (t >= ftFloat && t <= ftDateTime) return ttFloat;
  if ((t >= ftSmallint && t <= ftWord) || t == ftAutoInc || t == ftLargeint) return ttInteger;
  if (IsUnreadableFieldType(t)) return ttInteger;
  return ttString;
}

TExprType FilterFieldExprType(int t) {
  // For filters a memo is Integer, and TFilterFieldExpr marks it unreadable, so it reads as 0.
  if (IsMemoType(t)) return ttInteger;
  return FieldExprType(t);
}

TFieldExpr::TFieldExpr(std::unique_ptr<TParameterList> params, TExprField* field, TExprHost* query,
                       TMainExpr* owner)
    : TFunction(std::move(params)),
      FField(field),
      FQuery(query),
      FOwner(owner),
      FType(FieldExprType(field->DataType())),
      FUnreadable(IsUnreadableFieldType(field->DataType())) {}

bool TFieldExpr::Blank() const {
  // Null rows are checked only when there is a query host; without one only binary types are
  // blank.
  return FUnreadable || (FQuery != nullptr && FQuery->IsOnNullRow(FField->DataSet()));
}

bool TFieldExpr::GetIsNull() const {
  // An outer-join null row makes the field null whatever its own null flag says.
  if (FQuery != nullptr && FQuery->IsOnNullRow(FField->DataSet())) return true;
  return FField->IsNull();
}

std::string TFieldExpr::GetAsString() const {
  // Size mode answers before Blank, so the width is reported even on a null row.
  if (MaxSizeMode && (IsStringType(FField->DataType()) || IsMemoType(FField->DataType())))
    return SizeModeText(*FField);
  if (Blank()) return "";
  return FField->AsString();
}

double TFieldExpr::GetAsFloat() const {
  return Blank() ? 0 : FField->AsFloat();
}

int32_t TFieldExpr::GetAsInteger() const {
  return Blank() ? 0 : FField->AsInteger();
}

bool TFieldExpr::GetAsBoolean() const {
  return Blank() ? false : FField->AsBoolean();
}

TFilterFieldExpr::TFilterFieldExpr(TExprField* field)
    : TFunction(nullptr),
      FField(field),
      FType(FilterFieldExprType(field->DataType())),
      FUnreadable(IsUnreadableFieldType(field->DataType()) || IsMemoType(field->DataType())) {}

std::string TFilterFieldExpr::GetAsString() const {
  return FUnreadable ? "" : FField->AsString();
}

double TFilterFieldExpr::GetAsFloat() const {
  return FUnreadable ? 0 : FField->AsFloat();
}

int32_t TFilterFieldExpr::GetAsInteger() const {
  return FUnreadable ? 0 : FField->AsInteger();
}

bool TFilterFieldExpr::GetAsBoolean() const {
  return FUnreadable ? false : FField->AsBoolean();
}

TExfunctionsExpr::TExfunctionsExpr(std::unique_ptr<TParameterList> params, TExprHost* query,
                                   const TExprUserFunction& function)
    : TFunction(std::move(params)),
      FQuery(query),
      FName(function.Name),
      FResultType(function.ResultType),
      FMaxWidth(function.MaxWidth) {}

TExprVariant TExfunctionsExpr::Solve() const {
  TExprVariant value;
  // The host solver is called on every read, with no caching: reading a value three times solves
  // it three times.
  FQuery->SolveUserFunction(FName, Params(), value);
  return value;
}

std::string TExfunctionsExpr::GetAsString() const {
  // Size mode never calls the solver; a width of zero or below gives empty text.
  if (MaxSizeMode) return std::string(FMaxWidth > 0 ? static_cast<size_t>(FMaxWidth) : 0, ' ');
  return Solve().AsString();
}

double TExfunctionsExpr::GetAsFloat() const {
  return Solve().AsFloat();
}

int32_t TExfunctionsExpr::GetAsInteger() const {
  return Solve().AsInteger();
}

bool TExfunctionsExpr::GetAsBoolean() const {
  return Solve().AsBoolean();
}
