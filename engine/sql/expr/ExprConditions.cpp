/*
 * Implements the conversion and conditional nodes: CAST, IF, CASE, DECODE, BETWEEN, IN and ISNULL.
 * Most constructors check argument counts. IF and CASE check argument types each time a value is
 * read, through their Chosen helpers, and then hand every read on to the chosen argument.
 * CompareExprValues is the one comparison rule used by DECODE, BETWEEN and IN: both sides are read
 * in the first argument's type. In size mode, the conditional nodes report the longest text any
 * branch could yield, not the branch the current row picks.
 */
#include "engine/sql/expr/ExprConditions.h"

#include "engine/sql/MiraErrors.h"
#include "engine/sql/expr/ExprArithmetic.h"
#include "engine/sql/expr/ExprMessages.h"
#include "platform/Format.h"
#include "platform/NumberText.h"

namespace {

// Three-way result built only from operator<, giving exactly -1, 0 or 1.
template <typename T>
int Compare(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Sizing a column: the longest of the texts of the given values.
std::string LongestText(std::initializer_list<const TExpression*> values) {
  // Null entries are skipped, and a tie keeps the earlier text, since only a strictly longer text
  // replaces it.
  std::string longest;
  for (const TExpression* v : values) {
    if (v == nullptr) continue;
    std::string s = v->GetAsString();
    if (s.size() > longest.size()) longest = std::move(s);
  }
  return longest;
}

}  // namespace

// Both sides are converted to `type` before comparing, whatever their own types. A type outside
// the four cases falls through to 0, that is, equal.
int CompareExprValues(TExprType type, const TExpression& a, const TExpression& b) {
  switch (type) {
    case ttString:
      return a.GetAsString().compare(b.GetAsString());
    case ttFloat:
      return Compare(a.GetAsFloat(), b.GetAsFloat());
    case ttInteger:
      return Compare(a.GetAsInteger(), b.GetAsInteger());
    case ttBoolean:
      return Compare(a.GetAsBoolean(), b.GetAsBoolean());
  }
  return 0;
}

TTypeCast::TTypeCast(std::unique_ptr<TParameterList> params, TExprType target)
    : TFunction(std::move(params)), FTarget(target) {
  // The name only labels RequireParams' count error; masking with 3 keeps the index inside the
  // four-entry table.
  static const char* const names[] = {"STRING", "FLOAT", "INTEGER", "BOOLEAN"};
  RequireParams(1, names[target & 3]);
}

std::string TTypeCast::GetAsString() const {
  return Param(0).GetAsString();
}

double TTypeCast::GetAsFloat() const {
  const TExpression& p = Param(0);
  // Text is parsed by StrToFloat and passed through ExprArithmetic::Checked; other types convert
  // themselves.
  if (p.GetExprType() == ttString) return ExprArithmetic::Checked(StrToFloat(p.GetAsString()));
  return p.GetAsFloat();
}

int32_t TTypeCast::GetAsInteger() const {
  const TExpression& p = Param(0);
  // Floats go through TruncToInt and texts through StrToInt; integers and booleans read themselves
  // as integers.
  switch (p.GetExprType()) {
    case ttFloat:
      return ExprArithmetic::TruncToInt(p.GetAsFloat());
    case ttString:
      return StrToInt(p.GetAsString());
    default:
      return p.GetAsInteger();
  }
}

bool TTypeCast::GetAsBoolean() const {
  return Param(0).GetAsBoolean();
}

// Validated on every read, not at construction, so a malformed IF raises only when it is
// evaluated.
const TExpression& TConditional::Chosen() const {
  if (ParamCount() != 3 || Param(0).GetExprType() != ttBoolean)
    throw EExpression(ExprMessages::InvalidIf);
  return Param(0).GetAsBoolean() ? Param(1) : Param(2);
}

TExprType TConditional::GetExprType() const {
  return Chosen().GetExprType();
}

std::string TConditional::GetAsString() const {
  if (MaxSizeMode) {
    Chosen();  // the arguments must still be valid
    // Size mode ignores the condition: IF(c, 'ab', 'xyz') sizes as 'xyz' for every row.
    return LongestText({&Param(1), &Param(2)});
  }
  return Chosen().GetAsString();
}

double TConditional::GetAsFloat() const {
  return Chosen().GetAsFloat();
}

int32_t TConditional::GetAsInteger() const {
  return Chosen().GetAsInteger();
}

bool TConditional::GetAsBoolean() const {
  return Chosen().GetAsBoolean();
}

TCaseWhenElseExpr::TCaseWhenElseExpr(std::unique_ptr<TParameterList> whens,
                                     std::unique_ptr<TParameterList> thens,
                                     std::unique_ptr<TExpression> elseValue)
    : TFunction(std::move(whens)), FThens(std::move(thens)), FElse(std::move(elseValue)) {
  // WHENs and THENs pair by index, so both lists must exist, be non-empty and have equal counts.
  if (!FThens || FThens->Count() == 0 || ParamCount() != FThens->Count())
    throw EExpression(Format(ExprMessages::ParametersInvalid, {"CASE"}));
}

TExprType TCaseWhenElseExpr::GetExprType() const {
  // The constructor guarantees at least one THEN, so index 0 exists.
  return (*FThens)[0].GetExprType();
}

const TExpression* TCaseWhenElseExpr::Chosen() const {
  // On every read, all WHENs must be Boolean, and no THEN or ELSE may have a type ordered below
  // the first THEN's. Only then is the first true WHEN's THEN picked; with no true WHEN the ELSE
  // is returned, which is nullptr when absent.
  for (int i = 0; i < ParamCount(); ++i)
    if (Param(i).GetExprType() != ttBoolean) throw EExpression(ExprMessages::CaseNotBoolean);
  TExprType first = GetExprType();
  for (int i = 1; i < FThens->Count(); ++i)
    if ((*FThens)[i].GetExprType() < first) throw EExpression(ExprMessages::ThenNotSameType);
  if (FElse && FElse->GetExprType() < first) throw EExpression(ExprMessages::ThenNotSameType);
  for (int i = 0; i < ParamCount(); ++i)
    if (Param(i).GetAsBoolean()) return &(*FThens)[i];
  return FElse.get();
}

std::string TCaseWhenElseExpr::GetAsString() const {
  const TExpression* v = Chosen();
  // Chosen runs first even in size mode, so type errors still raise; the width then covers the
  // ELSE and every THEN.
  if (MaxSizeMode) {
    std::string longest = LongestText({FElse.get()});
    for (int i = 0; i < FThens->Count(); ++i) {
      std::string s = (*FThens)[i].GetAsString();
      if (s.size() > longest.size()) longest = std::move(s);
    }
    return longest;
  }
  // No true WHEN and no ELSE reads as empty text, as the numeric reads give 0.
  return v ? v->GetAsString() : "";
}

double TCaseWhenElseExpr::GetAsFloat() const {
  const TExpression* v = Chosen();
  return v ? v->GetAsFloat() : 0;
}

int32_t TCaseWhenElseExpr::GetAsInteger() const {
  const TExpression* v = Chosen();
  return v ? v->GetAsInteger() : 0;
}

bool TCaseWhenElseExpr::GetAsBoolean() const {
  const TExpression* v = Chosen();
  return v ? v->GetAsBoolean() : false;
}

// The count must be even and at least 4: DECODE(x, 1, 'a', 'z') has four, while five would leave a
// search with no result.
TDecodeExpr::TDecodeExpr(std::unique_ptr<TParameterList> params) : TFunction(std::move(params)) {
  // The value, at least one search/result pair, and the default.
  if (ParamCount() < 4 || ParamCount() % 2 != 0) throw EExpression(ExprMessages::DecodeArguments);
}

const TExpression& TDecodeExpr::Chosen() const {
  const TExpression& value = Param(0);
  TExprType type = value.GetExprType();
  int last = ParamCount() - 1;
  // Searches sit at odd indexes, each with its result right after. With six arguments, searches 1
  // and 3 lead to results 2 and 4, and 5 is the default; the first equal search wins.
  for (int i = 1; i < last; i += 2)
    if (CompareExprValues(type, value, Param(i)) == 0) return Param(i + 1);
  return Param(last);
}

std::string TDecodeExpr::GetAsString() const {
  if (MaxSizeMode) {
    std::string longest;
    int last = ParamCount() - 1;
    // Visits every result and then the default. With six arguments, last = 5: i goes 2, then 4,
    // then steps by 1 (since 4 = last - 1) to 5, then ends at 7.
    for (int i = 2; i <= last; i += (i == last - 1 ? 1 : 2)) {
      std::string s = Param(i).GetAsString();
      if (s.size() > longest.size()) longest = std::move(s);
    }
    return longest;
  }
  return Chosen().GetAsString();
}

double TDecodeExpr::GetAsFloat() const {
  return Chosen().GetAsFloat();
}

int32_t TDecodeExpr::GetAsInteger() const {
  return Chosen().GetAsInteger();
}

bool TDecodeExpr::GetAsBoolean() const {
  return Chosen().GetAsBoolean();
}

TBetweenExpr::TBetweenExpr(std::unique_ptr<TParameterList> params, bool negated)
    : TFunction(std::move(params)), FNegated(negated) {
  RequireParams(3, "BETWEEN");
}

bool TBetweenExpr::GetAsBoolean() const {
  TExprType type = Param(0).GetExprType();
  // Inclusive at both ends: 5 BETWEEN 1 AND 5 is true. Comparing with FNegated by != flips the
  // answer for NOT BETWEEN.
  bool inside = CompareExprValues(type, Param(1), Param(0)) <= 0 &&
                CompareExprValues(type, Param(0), Param(2)) <= 0;
  return inside != FNegated;
}

TSQLInPredicateExpr::TSQLInPredicateExpr(std::unique_ptr<TParameterList> params, bool negated)
    : TFunction(std::move(params)), FNegated(negated) {
  if (ParamCount() < 1) throw EExpression(Format(ExprMessages::ParametersInvalid, {"IN"}));
}

bool TSQLInPredicateExpr::GetAsBoolean() const {
  TExprType type = Param(0).GetExprType();
  bool found = false;
  // Stops at the first equal item. With only the value and an empty list, IN is false and NOT IN
  // is true.
  for (int i = 1; i < ParamCount() && !found; ++i)
    found = CompareExprValues(type, Param(0), Param(i)) == 0;
  return found != FNegated;
}

TISNULLExpr::TISNULLExpr(std::unique_ptr<TParameterList> params) : TFunction(std::move(params)) {
  RequireParams(2, "ISNULL");
}

bool TISNULLExpr::GetAsBoolean() const {
  bool isNull = Param(0).GetIsNull();
  return Param(1).GetAsBoolean() ? isNull : !isNull;
}
