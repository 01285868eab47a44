/*
 * Maps upper-case function names to factories that build the matching node from a name and an
 * argument list. MakeBuiltinFunction looks a name up and hands the list over only on a match, so
 * for an unknown name the caller keeps its list for its error path.
 */
#include "engine/sql/expr/ExprBuiltins.h"

#include <functional>
#include <unordered_map>

#include "engine/sql/MiraErrors.h"
#include "engine/sql/expr/ExprConditions.h"
#include "engine/sql/expr/ExprDateTime.h"
#include "engine/sql/expr/ExprFormat.h"
#include "engine/sql/expr/ExprLike.h"
#include "engine/sql/expr/ExprMath.h"
#include "engine/sql/expr/ExprMessages.h"
#include "engine/sql/expr/ExprStrings.h"
#include "platform/Format.h"

namespace {

using Params = std::unique_ptr<TParameterList>;
using Factory = std::function<std::unique_ptr<TExpression>(const std::string& name, Params)>;

Factory Math(TMathExpression::Kind kind) {
  // Math and Text pass the name as called to the node, so aliases such as SUBSTRING for COPY build
  // the same kind of node and receive their own name.
  return [kind](const std::string& name, Params p) {
    return std::make_unique<TMathExpression>(std::move(p), kind, name);
  };
}

Factory Text(TStringExpression::Kind kind) {
  return [kind](const std::string& name, Params p) {
    return std::make_unique<TStringExpression>(std::move(p), kind, name);
  };
}

Factory Decode(TDecodeDateTimeExpr::Part part) {
  return [part](const std::string&, Params p) {
    return std::make_unique<TDecodeDateTimeExpr>(std::move(p), part);
  };
}

template <typename Node>
Factory Plain() {
  // Plain builds a node from the list alone. Flagged adds a fixed flag, which is how MINOF and
  // MAXOF, or SQLLIKE and SQLNOTLIKE, share one node class.
  return [](const std::string&, Params p) { return std::make_unique<Node>(std::move(p)); };
}

template <typename Node>
Factory Flagged(bool flag) {
  return
      [flag](const std::string&, Params p) { return std::make_unique<Node>(std::move(p), flag); };
}

// The SQL side wraps TRUE, FALSE and date literals as DummyBoolean(...) and DummyDate(...);
// they stand for their one argument.
std::unique_ptr<TExpression> Unwrap(const std::string& name, Params p) {
  // Exactly one argument is required. It is returned itself, so no node is left in the tree for
  // the wrapper, and DUMMYDATE(x) is just x.
  if (!p || p->Count() != 1) throw EExpression(Format(ExprMessages::ParametersInvalid, {name}));
  return p->Take(0);
}

const std::unordered_map<std::string, Factory>& Builtins() {
  // A function-local static built once on first use. Its keys are upper case, matching the
  // identifiers CallIdentifier passes in, so the case the text was written in does not matter.
  static const std::unordered_map<std::string, Factory> table = {
      {"TRUNC", Math(TMathExpression::mfTrunc)},
      {"ROUND", Math(TMathExpression::mfRound)},
      {"ABS", Math(TMathExpression::mfAbs)},
      {"ARCTAN", Math(TMathExpression::mfArcTan)},
      {"COS", Math(TMathExpression::mfCos)},
      {"EXP", Math(TMathExpression::mfExp)},
      {"FRAC", Math(TMathExpression::mfFrac)},
      {"INT", Math(TMathExpression::mfInt)},
      {"LN", Math(TMathExpression::mfLn)},
      {"PI", Math(TMathExpression::mfPi)},
      {"SIN", Math(TMathExpression::mfSin)},
      {"SQR", Math(TMathExpression::mfSqr)},
      {"SQRT", Math(TMathExpression::mfSqrt)},
      {"POWER", Math(TMathExpression::mfPower)},
      {"UPPER", Text(TStringExpression::sfUpper)},
      {"LOWER", Text(TStringExpression::sfLower)},
      {"COPY", Text(TStringExpression::sfCopy)},
      {"SUBSTRING", Text(TStringExpression::sfCopy)},
      {"POS", Text(TStringExpression::sfPos)},
      {"CHARINDEX", Text(TStringExpression::sfPos)},
      {"LENGTH", Text(TStringExpression::sfLength)},
      {"LTRIM", Text(TStringExpression::sfLTrim)},
      {"RTRIM", Text(TStringExpression::sfRTrim)},
      {"TRIM", Text(TStringExpression::sfTrim)},
      {"LEFT", Plain<TLeftExpr>()},
      {"RIGHT", Plain<TRightExpr>()},
      {"YEAR", Decode(TDecodeDateTimeExpr::dpYear)},
      {"MONTH", Decode(TDecodeDateTimeExpr::dpMonth)},
      {"DAY", Decode(TDecodeDateTimeExpr::dpDay)},
      {"HOUR", Decode(TDecodeDateTimeExpr::dpHour)},
      {"MIN", Decode(TDecodeDateTimeExpr::dpMin)},
      {"SEC", Decode(TDecodeDateTimeExpr::dpSec)},
      {"MSEC", Decode(TDecodeDateTimeExpr::dpMSec)},
      {"FORMATDATETIME", Plain<TFormatDateTimeExpr>()},
      {"FORMATFLOAT", Plain<TFormatFloatExpr>()},
      {"FORMAT", Plain<TFormatExpr>()},
      {"DECODE", Plain<TDecodeExpr>()},
      {"MINOF", Flagged<TMinMaxOfExpr>(true)},
      {"MAXOF", Flagged<TMinMaxOfExpr>(false)},
      {"SQLLIKE", Flagged<TSQLLikeExpr>(false)},
      {"SQLNOTLIKE", Flagged<TSQLLikeExpr>(true)},
      {"ASCII", Plain<TASCIIExpr>()},
      {"DUMMYBOOLEAN", Unwrap},
      {"DUMMYDATE", Unwrap},
  };
  return table;
}

}  // namespace

std::unique_ptr<TExpression> MakeBuiltinFunction(const std::string& name, Params& params) {
  auto it = Builtins().find(name);
  // An unknown name answers nullptr before params is moved, leaving the list with the caller.
  if (it == Builtins().end()) return nullptr;
  // Each call builds a fresh node, and the factory takes ownership of the list.
  return it->second(name, std::move(params));
}
