/*
 * Keeps parallel stacks while a parse runs: finished nodes with their tree heights, open argument
 * lists, remembered identifier names and open CASE frames. Each reduction pops its operands, and
 * Push stamps the new node with one more than the tallest child taken since the previous push,
 * which enforces MaxDepth without walking the tree. An argument list leaves the stack as one
 * pending list for the next call-like reduction. TakeResult expects every frame closed and at most
 * one node left.
 */
#include "engine/sql/expr/ExprBuilder.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "engine/sql/MiraErrors.h"
#include "engine/sql/expr/ExprBuiltins.h"
#include "engine/sql/expr/ExprConditions.h"
#include "engine/sql/expr/ExprLike.h"
#include "engine/sql/expr/ExprLiterals.h"
#include "engine/sql/expr/ExprMessages.h"
#include "engine/sql/expr/ExprOperators.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/NumberText.h"
#include "platform/TextCase.h"

namespace {

constexpr const char* Unit = "mrExprBuilder";
// Numbers in expression texts are written with "." (the scanner knows no other).
constexpr char TextDecimalSeparator = '.';

}  // namespace

TExprBuilder::TExprBuilder(TExprResolver* onIdentifier, bool maxSizeMode)
    : MaxSizeMode(maxSizeMode), FResolver(onIdentifier) {}

std::unique_ptr<TExpression> TExprBuilder::Pop() {
  VOR_ASSERT(!FNodes.empty(), "FNodes.size() > 0", Unit);
  VOR_ASSERT(FArgumentStarts.empty() || FNodes.size() > FArgumentStarts.back(),
             "operand inside the argument list", Unit);
  std::unique_ptr<TExpression> node = std::move(FNodes.back());
  FNodes.pop_back();
  // The height of every popped node is folded into FTakenHeight, so the node pushed next sits one
  // level above its tallest child.
  FTakenHeight = std::max(FTakenHeight, FHeights.back());
  FHeights.pop_back();
  return node;
}

void TExprBuilder::Push(std::unique_ptr<TExpression> node) {
  // Heights grow along a chain. For 1+2+3 the leaves have height 1, 1+2 has height 2 and the whole
  // sum has height 3.
  const int height = FTakenHeight + 1;
  FTakenHeight = 0;
  if (height > MaxDepth) throw EMiraError(Format(ExprMessages::TooDeep, {MaxDepth}));
  node->MaxSizeMode = MaxSizeMode;
  FNodes.push_back(std::move(node));
  FHeights.push_back(height);
}

std::unique_ptr<TParameterList> TExprBuilder::TakePending() {
  // The list's own height joins the taken height, so a call over arguments of height h gets height
  // h + 1.
  FTakenHeight = std::max(FTakenHeight, FPendingHeight);
  FPendingHeight = 0;
  return std::move(FPending);
}

void TExprBuilder::PushIntegerText(std::string_view text) {
  std::string_view digits = text;
  // from_chars accepts a leading '-' but not '+', so the plus is dropped. "3000000000" is out of
  // range and, like any text not consumed whole, becomes a float literal built from the full text.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  int32_t value = 0;
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (res.ec == std::errc() && res.ptr == digits.data() + digits.size()) {
    Push(std::make_unique<TIntegerLiteral>(value));
  } else {
    Push(std::make_unique<TFloatLiteral>(StrToFloat(text, TextDecimalSeparator)));
  }
}

void TExprBuilder::PushNumericText(std::string_view text) {
  Push(std::make_unique<TFloatLiteral>(StrToFloat(text, TextDecimalSeparator)));
}

void TExprBuilder::PushString(std::string value) {
  Push(std::make_unique<TStringLiteral>(std::move(value)));
}

void TExprBuilder::PushBoolean(bool value) {
  Push(std::make_unique<TBooleanLiteral>(value));
}

void TExprBuilder::Unary(TExprOperator op) {
  std::unique_ptr<TExpression> operand = Pop();
  Push(std::make_unique<TUnaryOp>(op, std::move(operand)));
  IsComplex = true;
}

void TExprBuilder::Binary(TExprOperator op) {
  std::unique_ptr<TExpression> right = Pop();
  std::unique_ptr<TExpression> left = Pop();
  if (IsRelationalOperator(op)) {
    Push(std::make_unique<TRelationalOp>(op, std::move(left), std::move(right)));
  } else {
    Push(std::make_unique<TBinaryOp>(op, std::move(left), std::move(right)));
  }
  IsComplex = true;
}

void TExprBuilder::Parenthesised() {
  IsComplex = true;
}

void TExprBuilder::BeginArguments() {
  FArgumentStarts.push_back(FNodes.size());
}

void TExprBuilder::EndArguments() {
  VOR_ASSERT(!FArgumentStarts.empty(), "an open argument list", Unit);
  size_t start = FArgumentStarts.back();
  FArgumentStarts.pop_back();
  VOR_ASSERT(start <= FNodes.size(), "start <= FNodes.size()", Unit);
  FPendingHeight = 0;
  // FPending is reset here, so a list left pending by an earlier argument list does not reach the
  // next call.
  if (start == FNodes.size()) {
    FPending.reset();
    return;
  }
  auto params = std::make_unique<TParameterList>();
  for (size_t i = start; i < FNodes.size(); ++i) {
    params->Add(std::move(FNodes[i]));
    FPendingHeight = std::max(FPendingHeight, FHeights[i]);
  }
  // The argument nodes were moved out one by one; trimming both stacks to start removes the
  // emptied slots and their heights together.
  FNodes.resize(start);
  FHeights.resize(start);
  FPending = std::move(params);
}

void TExprBuilder::IdentifierRef(std::string_view qualifier, std::string_view identifier) {
  FNames.push_back({platform::AnsiUpperCase(qualifier), platform::AnsiUpperCase(identifier),
                    std::string(identifier)});
}

bool TExprBuilder::CallIdentifier() {
  VOR_ASSERT(!FNames.empty(), "an identifier to call", Unit);
  Name name = std::move(FNames.back());
  FNames.pop_back();
  std::unique_ptr<TParameterList> params = TakePending();
  // Only a qualified name without arguments is recorded in ReferencedNames, and only when the
  // resolver answered it.
  bool plainReference = !name.Qualifier.empty() && params == nullptr;
  std::unique_ptr<TExpression> node;
  if (FResolver != nullptr)
    node = FResolver->OnIdentifier(*this, name.Qualifier, name.Identifier, params);
  if (node) {
    if (plainReference) {
      std::string qualified = name.Qualifier + "." + name.Identifier;
      if (ReferencedNames.IndexOf(qualified) < 0) ReferencedNames.Add(qualified);
    }
  } else if (name.Qualifier.empty()) {
    node = MakeBuiltinFunction(name.Identifier, params);
    if (node) IsComplex = true;
  }
  if (!node) {
    // Nothing is pushed on failure, so the stack is left short and the caller must stop the parse.
    FErrorMessage = Format(ExprMessages::UnknownIdentifier, {name.Written});
    return false;
  }
  Push(std::move(node));
  return true;
}

void TExprBuilder::CastTo(TExprType type) {
  auto params = std::make_unique<TParameterList>();
  // CAST takes its single operand from the stack, wrapped as a one-element list to match the call
  // form.
  params->Add(Pop());
  Push(std::make_unique<TTypeCast>(std::move(params), type));
  IsComplex = true;
}

void TExprBuilder::TypeCastCall(TExprType type) {
  // TakePending answers nullptr for empty parentheses, and TTypeCast receives that as it is.
  Push(std::make_unique<TTypeCast>(TakePending(), type));
  IsComplex = true;
}

void TExprBuilder::Conditional() {
  Push(std::make_unique<TConditional>(TakePending()));
  IsComplex = true;
}

void TExprBuilder::CaseBegin() {
  FCases.push_back(
      {std::make_unique<TParameterList>(), std::make_unique<TParameterList>(), nullptr});
}

void TExprBuilder::CaseWhenThen() {
  VOR_ASSERT(!FCases.empty(), "an open CASE", Unit);
  std::unique_ptr<TExpression> value = Pop();
  std::unique_ptr<TExpression> condition = Pop();
  CaseFrame& frame = FCases.back();
  frame.Whens->Add(std::move(condition));
  frame.Thens->Add(std::move(value));
  // The heights of condition and value are held in the frame and FTakenHeight is cleared, so they
  // do not pass to whatever is pushed next before END.
  frame.Height = std::max(frame.Height, FTakenHeight);
  FTakenHeight = 0;
}

void TExprBuilder::CaseElse() {
  VOR_ASSERT(!FCases.empty(), "an open CASE", Unit);
  CaseFrame& frame = FCases.back();
  frame.Else = Pop();
  frame.Height = std::max(frame.Height, FTakenHeight);
  FTakenHeight = 0;
}

void TExprBuilder::CaseEnd() {
  VOR_ASSERT(!FCases.empty(), "an open CASE", Unit);
  CaseFrame frame = std::move(FCases.back());
  FCases.pop_back();
  // The deepest WHEN, THEN or ELSE height returns to FTakenHeight, so the CASE node sits one level
  // above it.
  FTakenHeight = std::max(FTakenHeight, frame.Height);
  Push(std::make_unique<TCaseWhenElseExpr>(std::move(frame.Whens), std::move(frame.Thens),
                                           std::move(frame.Else)));
  IsComplex = true;
}

void TExprBuilder::Between(bool negated) {
  std::unique_ptr<TExpression> high = Pop();
  std::unique_ptr<TExpression> low = Pop();
  auto params = std::make_unique<TParameterList>();
  // Pops come off in reverse (high, low, then value), while the list is ordered value, low, high.
  params->Add(Pop());
  params->Add(std::move(low));
  params->Add(std::move(high));
  Push(std::make_unique<TBetweenExpr>(std::move(params), negated));
  IsComplex = true;
}

void TExprBuilder::In(bool negated) {
  std::unique_ptr<TParameterList> list = TakePending();
  auto params = std::make_unique<TParameterList>();
  params->Add(Pop());
  if (list)
    for (int i = 0; i < list->Count(); ++i) params->Add(list->Take(i));
  Push(std::make_unique<TSQLInPredicateExpr>(std::move(params), negated));
  IsComplex = true;
}

void TExprBuilder::Like(bool negated, std::string escape) {
  std::unique_ptr<TExpression> pattern = Pop();
  auto params = std::make_unique<TParameterList>();
  params->Add(Pop());
  params->Add(std::move(pattern));
  // The escape text is always the third parameter, "" when none was written.
  params->Add(std::make_unique<TStringLiteral>(std::move(escape)));
  Push(std::make_unique<TSQLLikeExpr>(std::move(params), negated));
  IsComplex = true;
}

std::unique_ptr<TExpression> TExprBuilder::TakeResult() {
  VOR_ASSERT(FArgumentStarts.empty() && FCases.empty() && FNames.empty(),
             "no open argument list, CASE or call", Unit);
  // More than one node here means operands were never reduced into one tree.
  VOR_ASSERT(FNodes.size() <= 1, "FNodes.size() <= 1", Unit);
  if (FNodes.empty()) return nullptr;
  std::unique_ptr<TExpression> result = std::move(FNodes.back());
  FNodes.pop_back();
  FHeights.pop_back();
  return result;
}
