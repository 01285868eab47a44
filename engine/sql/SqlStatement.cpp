/*
 * Implements the owning subquery list and the statement's tree operations. TSubqueryList holds
 * statements by unique pointer and hands out raw pointers that stay valid until Extract, Delete,
 * Clear or a move assignment removes them. TSqlStatement builds subqueries and the WITH part
 * through the virtual NewStatement, so each child has the class of the object that creates it, and
 * ClearStatement frees both subtrees.
 */
#include "engine/sql/SqlStatement.h"

#include <utility>

#include "engine/sql/MiraErrors.h"

TSubqueryList::TSubqueryList() = default;
TSubqueryList::~TSubqueryList() = default;
TSubqueryList::TSubqueryList(TSubqueryList&& other) noexcept = default;

TSubqueryList& TSubqueryList::operator=(TSubqueryList&& other) noexcept {
  if (this != &other) {
    // This object's old statements go to old and are freed only at the end of the block, after
    // FItems already holds other's items; other is left empty.
    std::vector<std::unique_ptr<TSqlStatement>> old;
    old.swap(FItems);
    FItems.swap(other.FItems);
  }
  return *this;
}

TSqlStatement* TSubqueryList::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EMiraError::CreateFmt("List index out of bounds (%d)", {index});
  return FItems[static_cast<size_t>(index)].get();
}

TSqlStatement* TSubqueryList::Add(std::unique_ptr<TSqlStatement> statement) {
  if (!statement) return nullptr;
  FItems.push_back(std::move(statement));
  return FItems.back().get();
}

std::unique_ptr<TSqlStatement> TSubqueryList::Extract(int index) {
  // Called only for its bounds check, so an invalid index raises before anything moves.
  Items(index);
  std::unique_ptr<TSqlStatement> statement = std::move(FItems[static_cast<size_t>(index)]);
  // Later statements move down one place, so any index taken before this call shifts.
  FItems.erase(FItems.begin() + index);
  return statement;
}

void TSubqueryList::Delete(int index) {
  // Dropping the returned pointer frees the statement with everything it owns.
  Extract(index);
}

void TSubqueryList::Clear() {
  std::vector<std::unique_ptr<TSqlStatement>> old;
  old.swap(FItems);
}

int TSubqueryList::IndexOf(const TSqlStatement* statement) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == statement) return static_cast<int>(i);
  return -1;
}

TSqlStatement::TSqlStatement(TSqlStatement* parent) : ParentAnalizer(parent) {}

TSqlStatement::~TSqlStatement() = default;

std::unique_ptr<TSqlStatement> TSqlStatement::NewStatement(TSqlStatement* parent) {
  return std::make_unique<TSqlStatement>(parent);
}

TSqlStatement* TSqlStatement::AddSubquery() {
  return SubqueryList.Add(NewStatement(this));
}

TSqlStatement* TSqlStatement::NewUnionAnalizer() {
  // Assigning frees any earlier WITH part; the null parent makes Outermost, called from the WITH
  // part, stop there.
  UnionAnalizer = NewStatement(nullptr);
  return UnionAnalizer.get();
}

TSqlStatement* TSqlStatement::Outermost() {
  TSqlStatement* s = this;
  while (s->ParentAnalizer) s = s->ParentAnalizer;
  return s;
}

void TSqlStatement::ClearStatement() {
  Statement = skSelect;
  IsDistinct = false;
  DoSelectAll = false;
  ColumnList.Clear();
  TableList.Clear();
  JoinList.Clear();
  LJoinCandidateList.Clear();
  RJoinCandidateList.Clear();
  WhereStr.clear();
  WhereOptimizeList.Clear();
  OrderByList.Clear();
  GroupByList.Clear();
  HavingCol = -1;
  SubqueryList.Clear();
  SubqueryKindList.clear();
  TableAllFields.Clear();
  UpdateColumnList.Clear();
  InsertList.Clear();
  CreateTableList.Clear();
  AlterTableList.Clear();
  IndexUnique = false;
  IndexDescending = false;
  IndexColumnList.Clear();
  IndexName.clear();
  IndexTable.clear();
  PivotStr.clear();
  PivotInList.Clear();
  PivotInSubquery = false;
  TransformColumnList.Clear();
  UnionAnalizer.reset();
  SubqueryInFrom = false;
  SubqueryAlias.clear();
  IntoTable.clear();
  UserDefinedRange.Clear();
  Params.Clear();
}
