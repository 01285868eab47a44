// Builds an expression tree bottom-up, in the order in which a shift-reduce parser
// recognises the parts of an expression text: this is the construction API that the
// expression parser's semantic actions call, one call per reduction.
//
// Constants and finished nodes go on a node stack; an operator takes its operands from the
// top of it (left below right) and pushes the new node. An argument list collects the
// nodes pushed between BeginArguments and EndArguments, in written order, as the pending
// argument list, which the next call, cast, IF or IN takes over (an empty pair of
// parentheses gives no list, as does a missing one). Names are resolved by the resolver
// first and by the built-in functions after it.
//
// Every node is owned by the builder until TakeResult hands the finished tree over, so an
// exception or an abandoned parse leaves nothing behind.
//
// Nodes are evaluated and freed recursively, so a tree may be at most MaxDepth nodes deep;
// a deeper one raises EMiraError (a long chain of left-associative operators is deep though
// the parser's stack stays flat).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/expr/ExprOperator.h"
#include "engine/sql/expr/Expression.h"
#include "platform/StringList.h"

class TExprBuilder;

// Resolves identifiers to nodes (OnIdentifier): the compiled expression resolves field
// references and the query's own functions; the query's filter supplies its own.
class TExprResolver {
 public:
  virtual ~TExprResolver() = default;
  // A node for `identifier` (upper case) with the optional upper-case `qualifier` and the
  // argument list `params` (nullptr for none), or nullptr to let the built-in functions
  // try. A resolver that answers a node takes `params` over; one that answers nullptr must
  // leave it alone. It may mark the expression complex through `builder`.
  virtual std::unique_ptr<TExpression> OnIdentifier(TExprBuilder& builder,
                                                    const std::string& qualifier,
                                                    const std::string& identifier,
                                                    std::unique_ptr<TParameterList>& params) = 0;
};

class TExprBuilder {
 public:
  static constexpr int MaxDepth = 10000;

  explicit TExprBuilder(TExprResolver* onIdentifier = nullptr, bool maxSizeMode = false);

  // Constants. An unsigned or signed integer text gives an integer literal when it fits
  // 32 bits and a float literal otherwise; a numeric text gives a float literal (texts use
  // "." whatever the settings). A string is given without its outer quotes and is kept
  // exactly.
  void PushIntegerText(std::string_view text);
  void PushNumericText(std::string_view text);
  void PushString(std::string value);
  void PushBoolean(bool value);

  // Operators: opPlus, opMinus, opNot as unary; any other code as binary, the six
  // comparisons giving relational nodes.
  void Unary(TExprOperator op);
  void Binary(TExprOperator op);
  // A parenthesised expression: the node stays, the expression counts as complex.
  void Parenthesised();

  // '(' and ')' of an argument list.
  void BeginArguments();
  void EndArguments();

  // An identifier, optionally qualified, as written; remembered until its call.
  void IdentifierRef(std::string_view qualifier, std::string_view identifier);
  // The call of the innermost remembered identifier with the pending argument list. A name
  // that resolves to nothing leaves ErrorMessage "Unknown Identifier <name>" and answers
  // false: the parser then reports it and stops.
  bool CallIdentifier();

  // CAST(x AS type) on the top node, and FLOAT(...), INTEGER(...), BOOLEAN(...) on the
  // pending argument list.
  void CastTo(TExprType type);
  void TypeCastCall(TExprType type);
  // IF with the pending argument list.
  void Conditional();

  // CASE: CaseBegin at CASE; CaseWhenThen after each THEN value (condition below value);
  // CaseElse after the ELSE value; CaseEnd at END pushes the finished node.
  void CaseBegin();
  void CaseWhenThen();
  void CaseElse();
  void CaseEnd();

  // value [NOT] BETWEEN low AND high (three nodes), value [NOT] IN with the pending
  // argument list, value [NOT] LIKE pattern (two nodes) with the ESCAPE text or "".
  void Between(bool negated);
  void In(bool negated);
  void Like(bool negated, std::string escape = std::string());

  // The finished tree: the only node on the stack, or nullptr when there is none (an empty
  // text).
  std::unique_ptr<TExpression> TakeResult();

  int Depth() const { return static_cast<int>(FNodes.size()); }
  const std::string& ErrorMessage() const { return FErrorMessage; }

  // The expression is more than one plain field reference.
  bool IsComplex = false;
  // Copied into every node built.
  bool MaxSizeMode;
  // "QUALIFIER.IDENTIFIER" of every plain field reference, each once.
  TStringList ReferencedNames;

 private:
  struct Name {
    std::string Qualifier;   // upper case
    std::string Identifier;  // upper case
    std::string Written;
  };
  struct CaseFrame {
    std::unique_ptr<TParameterList> Whens;
    std::unique_ptr<TParameterList> Thens;
    std::unique_ptr<TExpression> Else;
    int Height = 0;  // of its deepest part
  };

  std::unique_ptr<TExpression> Pop();
  void Push(std::unique_ptr<TExpression> node);
  std::unique_ptr<TParameterList> TakePending();

  TExprResolver* FResolver;
  std::vector<std::unique_ptr<TExpression>> FNodes;
  std::vector<int> FHeights;  // of the trees in FNodes
  // The greatest height among the nodes taken since the last push: the children of the
  // node pushed next.
  int FTakenHeight = 0;
  std::vector<size_t> FArgumentStarts;
  std::unique_ptr<TParameterList> FPending;
  int FPendingHeight = 0;
  std::vector<Name> FNames;
  std::vector<CaseFrame> FCases;
  std::string FErrorMessage;
};
