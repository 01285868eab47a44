// What expressions read besides their own constants: fields of the current records of
// datasets, columns of a result set, user functions of the query component. The analyser
// (and tests) implement these small interfaces; expression nodes only call them, so they
// stay independent of the dataset framework.
//
// Object lifetimes: datasets, fields and result fields must outlive the expressions that
// refer to them; a dataset answers the same field object for the same name every time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/ExprType.h"

class TDataSet;
class TParameterList;
class TExprDataSet;

// One value of the current row, read through the class library's field conversions.
class TExprValueSource {
 public:
  virtual ~TExprValueSource() = default;
  virtual bool IsNull() const = 0;
  virtual std::string AsString() const = 0;
  virtual double AsFloat() const = 0;
  virtual int32_t AsInteger() const = 0;
  virtual bool AsBoolean() const = 0;
};

// A field of a dataset's current record.
class TExprField : public TExprValueSource {
 public:
  // The class library's field type number (1 string, 3 integer, 6 float, 16 memo, ...).
  virtual int DataType() const = 0;
  // The declared size (characters of a string field).
  virtual int Size() const = 0;
  virtual TExprDataSet* DataSet() const = 0;
};

// A dataset whose current record expressions read.
class TExprDataSet {
 public:
  virtual ~TExprDataSet() = default;
  // The field of that name (without regard to case), or nullptr.
  virtual TExprField* FindField(const std::string& name) = 0;
  // The framework's dataset this one reads, by which the statement's lists know it.
  virtual TDataSet* Source() const { return nullptr; }
};

// A column of the analyser's result set, read at its current row.
class TExprResultField : public TExprValueSource {
 public:
  virtual TExprType ExprType() const = 0;
};

// The class library's variant as far as user functions return values.
class TExprVariant {
 public:
  enum class Kind { Null, String, Float, Integer, Boolean };

  TExprVariant() = default;
  static TExprVariant FromString(std::string v);
  static TExprVariant FromFloat(double v);
  static TExprVariant FromInteger(int32_t v);
  static TExprVariant FromBoolean(bool v);

  Kind GetKind() const { return FKind; }
  bool IsNull() const { return FKind == Kind::Null; }
  // Null reads as "", 0 and false. Texts convert as numbers with "." (EConvertError when
  // they do not), floats to integers with halves to even, booleans as 1 and 0 or "True"
  // and "False"; a text is true when it is "True" in any case or a non-zero number.
  std::string AsString() const;
  double AsFloat() const;
  int32_t AsInteger() const;
  bool AsBoolean() const;

 private:
  Kind FKind = Kind::Null;
  std::string FString;
  double FFloat = 0;
  int32_t FInteger = 0;
  bool FBoolean = false;
};

// A user function declared in the query component.
struct TExprUserFunction {
  std::string Name;
  TExprType ResultType = ttString;
  int32_t MaxWidth = 0;  // display width of a string result
};

// What compiled expressions need of the analyser and its query component.
class TExprHost {
 public:
  virtual ~TExprHost() = default;

  // The dataset of the statement's table of that name or alias; nullptr when none.
  virtual TExprDataSet* DataSetByName(const std::string& name) = 0;

  // A result-set column named "qualifier.identifier" that a field reference must read
  // instead of its dataset (when the analyser is not in its raw-field mode, has joins and
  // already has a result set with such a column); nullptr otherwise.
  virtual TExprResultField* ResultSetField(const std::string& qualifiedName) {
    (void)qualifiedName;
    return nullptr;
  }

  // Whether the dataset currently stands on an outer-join null row.
  virtual bool IsOnNullRow(const TExprDataSet* dataSet) const {
    (void)dataSet;
    return false;
  }

  // The query component's user function of that name (without regard to case).
  virtual const TExprUserFunction* FindUserFunction(const std::string& name) {
    (void)name;
    return nullptr;
  }
  // OnFunctionCheck: whether the arguments are accepted (true when no check is set).
  virtual bool CheckUserFunction(const std::string& name, TParameterList* params) {
    (void)name;
    (void)params;
    return true;
  }
  // Whether OnFunctionSolve is set.
  virtual bool CanSolveUserFunctions() const { return false; }
  // OnFunctionSolve: `value` comes in null.
  virtual void SolveUserFunction(const std::string& name, TParameterList* params,
                                 TExprVariant& value) {
    (void)name;
    (void)params;
    (void)value;
  }
};
