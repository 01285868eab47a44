// The parser of expression texts, on the table-driven parser runtime. Its tables and
// semantic actions are generated from Expr.y; every action is one call of the
// TExprBuilder it is given, which holds the working state (node stack, pending argument
// list, identifiers, CASE parts) and resolves names. A name that nothing resolves stops the
// parse with "Unknown Identifier <name>" as its message.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sql/CustomParser.h"
#include "engine/sql/ExprType.h"
#include "engine/sql/expr/ExprBuilder.h"
#include "engine/sql/expr/ExprOperator.h"

class TExprParser : public TCustomParser {
 public:
  explicit TExprParser(TExprBuilder& builder);

  int yyparse() override;

  TExprBuilder& Builder;

 protected:
  void yyaction(int32_t yyruleno) override;

 private:
  // The call of the identifier just read, with its arguments.
  void Call();
  // The type named by a CAST target's value.
  static TExprType CastTarget(const std::string& value);
};

// Parses `text` into `builder`. A text that does not parse raises EMiraError
// " <message> at line : <line>, Column: <column>, token: <token>" with the parser's message
// and the offending token's line, zero-based column and text. Errors of names, types and
// dates raised while the tree is built pass through unchanged.
void ParseExpressionText(const std::string& text, TExprBuilder& builder);
