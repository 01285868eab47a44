// JOIN ... ON entries. A condition is a chain of comparisons between two field operands,
// joined by AND or OR; comparison i is described by the i-th entry of the four name lists
// and of RelOperators, and AndOr holds the connective after each comparison but the last.
// Normalize orders every comparison so that its left operand is the table standing earlier
// in FROM, which is how execution walks the tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/StmtCodes.h"
#include "engine/sql/StmtItemList.h"
#include "engine/sql/StmtResolver.h"
#include "platform/StringList.h"

class TJoinOnList;
class TTableList;

class TJoinOnItem {
 public:
  explicit TJoinOnItem(TJoinOnList* owner) : Owner(owner) {}
  TJoinOnList* Owner;
  uint8_t JoinAction = jkInner;
  std::string JoinExpression;  // text of the ON condition
  TDataSet* LeftDataSet = nullptr;
  TStringList LeftRefTest;   // table of each left operand; empty for an unqualified field
  TStringList LeftRefField;  // field of each left operand
  TStringList RightRefTest;
  TStringList RightRefField;
  TDataSet* RightDataSet = nullptr;
  std::vector<uint8_t> RelOperators;  // TRelOperator of each comparison
  std::vector<uint8_t> AndOr;         // TJoinConnective between comparisons
  TResolverPtr Resolver;              // compiled ON condition

  // Becomes a copy of source's kind, text, name lists and code lists. Datasets and the
  // compiled condition are not copied.
  void Assign(const TJoinOnItem& source);
  // Back to a fresh item's kind, text and lists (the parser reuses one item per join).
  void ClearCondition();
  // Number of comparisons that every list describes.
  int ComparisonCount() const;
};

class TJoinOnList : public TStmtItemList<TJoinOnItem, TJoinOnList> {
 public:
  // For every comparison whose right table stands before its left table in tables (by
  // TTableList::IndexOfTable), exchanges the two operands and mirrors the operator. The
  // datasets of an entry follow its first comparison: they are exchanged when that
  // comparison is.
  void Normalize(const TTableList& tables);
};
