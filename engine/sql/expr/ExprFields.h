// Nodes that read the current rows of datasets and result sets, and user functions of the
// query component.
#pragma once

#include <memory>
#include <string>

#include "engine/sql/expr/ExprSources.h"
#include "engine/sql/expr/Expression.h"

class TMainExpr;

// The expression type of a dataset field of the given field type number, as a statement's
// expressions see it (TFieldExpr) and as the query's own filter sees it (memo fields are
// Integer there).
TExprType FieldExprType(int dataType);
TExprType FilterFieldExprType(int dataType);

// Whether a field type holds binary data that expressions cannot read: such fields read as
// empty text and 0.
bool IsUnreadableFieldType(int dataType);

// A field of a statement's table. Its argument list holds the qualifier and the field name
// as string literals. While the field's dataset stands on an outer-join null row it is
// null and reads as "", 0 and false. In size mode a string field reads as blanks of its
// size and a memo as 10 blanks.
class TFieldExpr : public TFunction {
 public:
  TFieldExpr(std::unique_ptr<TParameterList> params, TExprField* field, TExprHost* query,
             TMainExpr* owner);

  std::string GetAsString() const override;
  double GetAsFloat() const override;
  int32_t GetAsInteger() const override;
  bool GetAsBoolean() const override;
  TExprType GetExprType() const override { return FType; }
  bool GetIsNull() const override;

  TExprField* Field() const { return FField; }
  TMainExpr* Owner() const { return FOwner; }

 private:
  // Null row or binary data: the field's value is not to be read.
  bool Blank() const;

  TExprField* FField;
  TExprHost* FQuery;
  TMainExpr* FOwner;
  TExprType FType;
  bool FUnreadable;
};

// A column of the analyser's result set, with its null flag.
class TResultSetFieldExpr : public TFunction {
 public:
  explicit TResultSetFieldExpr(TExprResultField* field) : TFunction(nullptr), FField(field) {}

  std::string GetAsString() const override { return FField->AsString(); }
  double GetAsFloat() const override { return FField->AsFloat(); }
  int32_t GetAsInteger() const override { return FField->AsInteger(); }
  bool GetAsBoolean() const override { return FField->AsBoolean(); }
  TExprType GetExprType() const override { return FField->ExprType(); }
  bool GetIsNull() const override { return FField->IsNull(); }

 private:
  TExprResultField* FField;
};

// A field of the query's own result, read by the query's Filter.
class TFilterFieldExpr : public TFunction {
 public:
  explicit TFilterFieldExpr(TExprField* field);

  std::string GetAsString() const override;
  double GetAsFloat() const override;
  int32_t GetAsInteger() const override;
  bool GetAsBoolean() const override;
  TExprType GetExprType() const override { return FType; }
  bool GetIsNull() const override { return FField->IsNull(); }

 private:
  TExprField* FField;
  TExprType FType;
  bool FUnreadable;
};

// A user function of the query component: every reading asks the component's solver for
// the value; a null value reads as "", 0 and false. In size mode the text is MaxWidth
// blanks.
class TExfunctionsExpr : public TFunction {
 public:
  TExfunctionsExpr(std::unique_ptr<TParameterList> params, TExprHost* query,
                   const TExprUserFunction& function);

  std::string GetAsString() const override;
  double GetAsFloat() const override;
  int32_t GetAsInteger() const override;
  bool GetAsBoolean() const override;
  TExprType GetExprType() const override { return FResultType; }

 private:
  TExprVariant Solve() const;

  TExprHost* FQuery;
  std::string FName;
  TExprType FResultType;
  int32_t FMaxWidth;
};
