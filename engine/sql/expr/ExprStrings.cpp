/*
 * Evaluates the text functions of compiled expressions: case change, substring, position, length,
 * blank trimming, LEFT, RIGHT, ASCII and trimming of a chosen character. TStringExpression serves
 * eight functions by its Kind. It answers Integer for position and length and String for the rest,
 * so each of its readings first hands a kind of the other type to the base readings. Its arguments
 * are checked again at every reading, while the other classes check their argument count once,
 * when constructed. CopyText is the 1-based, clipping substring that COPY, LEFT and RIGHT all end
 * in.
 */
#include "engine/sql/expr/ExprStrings.h"

#include "engine/sql/MiraErrors.h"
#include "engine/sql/expr/ExprMessages.h"
#include "platform/Format.h"
#include "platform/TextCase.h"

namespace {

// Blanks and control characters.
bool IsTrimmed(char c) {
  // The cast keeps bytes above 127, such as accented Windows-1250 letters, from reading as
  // negative and being trimmed; only bytes 0 to 32 count.
  return static_cast<unsigned char>(c) <= ' ';
}

std::string TrimText(std::string_view s, bool left, bool right) {
  size_t b = 0, e = s.size();
  if (left)
    while (b < e && IsTrimmed(s[b])) ++b;
  if (right)
    while (e > b && IsTrimmed(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

bool IsCountType(TExprType t) {
  return t == ttInteger || t == ttBoolean;
}

}  // namespace

std::string CopyText(std::string_view s, int64_t index, int64_t count) {
  if (index < 1) index = 1;
  int64_t length = static_cast<int64_t>(s.size());
  if (index > length || count <= 0) return "";
  // Clips the count to what remains from the index: for "abcdef", index 4 and count 10 give count
  // 3 and "def".
  if (count > length - index + 1) count = length - index + 1;
  return std::string(s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}

TStringExpression::TStringExpression(std::unique_ptr<TParameterList> params, Kind kind,
                                     std::string name)
    : TFunction(std::move(params)), FKind(kind), FName(std::move(name)) {}

TExprType TStringExpression::GetExprType() const {
  return FKind == sfPos || FKind == sfLength ? ttInteger : ttString;
}

void TStringExpression::CheckParams() const {
  bool valid;
  switch (FKind) {
    case sfCopy:
      valid = ParamCount() == 3 && IsCountType(Param(1).GetExprType()) &&
              IsCountType(Param(2).GetExprType());
      break;
    case sfPos:
      valid = ParamCount() == 2;
      break;
    default:
      valid = ParamCount() == 1;
      break;
  }
  if (!valid) throw EExpression(Format(ExprMessages::InvalidParameterTo, {FName}));
}

std::string TStringExpression::GetAsString() const {
  // POS and LENGTH are Integer, so their text comes from the base reading, which formats
  // GetAsInteger.
  if (GetExprType() != ttString) return TFunction::GetAsString();
  CheckParams();
  std::string s = Param(0).GetAsString();
  switch (FKind) {
    case sfUpper:
      return platform::AnsiUpperCase(s);
    case sfLower:
      return platform::AnsiLowerCase(s);
    case sfCopy:
      return CopyText(s, Param(1).GetAsInteger(), Param(2).GetAsInteger());
    case sfLTrim:
      return TrimText(s, true, false);
    case sfRTrim:
      return TrimText(s, false, true);
    default:
      return TrimText(s, true, true);
  }
}

int32_t TStringExpression::GetAsInteger() const {
  if (GetExprType() != ttInteger) return TFunction::GetAsInteger();
  CheckParams();
  if (FKind == sfLength) return static_cast<int32_t>(Param(0).GetAsString().size());
  std::string haystack = Param(1).GetAsString();
  // Sizing a column: the widest position is the length of the searched text.
  if (MaxSizeMode) return static_cast<int32_t>(haystack.size());
  // Argument 0 is the text sought and argument 1 the text searched. The 0-based find is made
  // 1-based, so POS('lo', 'hello') gives 4; a miss or an empty sought text gives 0.
  std::string needle = Param(0).GetAsString();
  if (needle.empty()) return 0;
  size_t at = haystack.find(needle);
  return at == std::string::npos ? 0 : static_cast<int32_t>(at + 1);
}

TLeftExpr::TLeftExpr(std::unique_ptr<TParameterList> params) : TFunction(std::move(params)) {
  RequireParams(2, "LEFT");
}

std::string TLeftExpr::GetAsString() const {
  return CopyText(Param(0).GetAsString(), 1, Param(1).GetAsInteger());
}

TRightExpr::TRightExpr(std::unique_ptr<TParameterList> params) : TFunction(std::move(params)) {
  RequireParams(2, "RIGHT");
}

std::string TRightExpr::GetAsString() const {
  std::string s = Param(0).GetAsString();
  int64_t n = Param(1).GetAsInteger();
  // Example: "abcdef" with n 2 gives start 5 and "ef". With n 10 the start -3 is raised to 1 and
  // the count is clipped to the whole text. A negative n puts the start past the end and gives an
  // empty text.
  int64_t start = static_cast<int64_t>(s.size()) - n + 1;
  return CopyText(s, start < 1 ? 1 : start, n);
}

TASCIIExpr::TASCIIExpr(std::unique_ptr<TParameterList> params) : TFunction(std::move(params)) {
  if (ParamCount() != 1 || Param(0).GetExprType() != ttString)
    throw EExpression(ExprMessages::AsciiArgument);
}

int32_t TASCIIExpr::GetAsInteger() const {
  std::string s = Param(0).GetAsString();
  // Read as unsigned so that bytes above 127 give 128 to 255, not negative codes.
  return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
}

TSQLTrimExpr::TSQLTrimExpr(std::unique_ptr<TParameterList> params) : TFunction(std::move(params)) {
  RequireParams(3, "SQLTRIM");
}

std::string TSQLTrimExpr::GetAsString() const {
  std::string c = Param(0).GetAsString();
  if (c.size() != 1) throw EExpression(ExprMessages::TrimCharLength);
  std::string s = Param(1).GetAsString();
  int32_t side = Param(2).GetAsInteger();
  if (side < 0 || side > 2) throw EExpression(Format(ExprMessages::ParametersInvalid, {"SQLTRIM"}));
  size_t b = 0, e = s.size();
  // Side 0 trims only the start, 1 only the end, 2 both: the start loop is skipped only for side
  // 1, the end loop only for side 0.
  if (side != 1)
    while (b < e && s[b] == c[0]) ++b;
  if (side != 0)
    while (e > b && s[e - 1] == c[0]) --e;
  return s.substr(b, e - b);
}
