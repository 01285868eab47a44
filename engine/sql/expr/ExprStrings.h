// Text functions. Positions are 1-based and count bytes (Windows-1250 characters).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/sql/expr/Expression.h"

// UPPER 0, LOWER 1, COPY / SUBSTRING 2, POS / CHARINDEX 3, LENGTH 4, LTRIM 5, RTRIM 6,
// TRIM 7. The arguments are checked at every evaluation ("Invalid parameter to <name>"):
// one argument, two for POS, three for COPY with a start and a count of type Integer or
// Boolean.
class TStringExpression : public TFunction {
 public:
  enum Kind {
    sfUpper = 0,
    sfLower = 1,
    sfCopy = 2,
    sfPos = 3,
    sfLength = 4,
    sfLTrim = 5,
    sfRTrim = 6,
    sfTrim = 7,
  };

  TStringExpression(std::unique_ptr<TParameterList> params, Kind kind, std::string name);

  std::string GetAsString() const override;
  int32_t GetAsInteger() const override;
  TExprType GetExprType() const override;

 private:
  void CheckParams() const;

  Kind FKind;
  std::string FName;
};

// LEFT(s, n): the first n characters.
class TLeftExpr : public TFunction {
 public:
  explicit TLeftExpr(std::unique_ptr<TParameterList> params);
  std::string GetAsString() const override;
  TExprType GetExprType() const override { return ttString; }
};

// RIGHT(s, n): n characters from max(1, length - n + 1).
class TRightExpr : public TFunction {
 public:
  explicit TRightExpr(std::unique_ptr<TParameterList> params);
  std::string GetAsString() const override;
  TExprType GetExprType() const override { return ttString; }
};

// ASCII(s): the code of the first character, 0 for an empty text; one String argument.
class TASCIIExpr : public TFunction {
 public:
  explicit TASCIIExpr(std::unique_ptr<TParameterList> params);
  int32_t GetAsInteger() const override;
  TExprType GetExprType() const override { return ttInteger; }
};

// SQLTRIM(c, s, side): s without the character c at its start (side 0), end (1) or both (2).
class TSQLTrimExpr : public TFunction {
 public:
  explicit TSQLTrimExpr(std::unique_ptr<TParameterList> params);
  std::string GetAsString() const override;
  TExprType GetExprType() const override { return ttString; }
};

// The class library's Copy: `count` characters from the 1-based `index` (below 1 counts
// as 1); empty when the index lies past the end or the count is not positive.
std::string CopyText(std::string_view s, int64_t index, int64_t count);
