// Result columns of a statement and the aggregates inside them. A column's text is its
// canonical expression; each aggregate in it stands as a placeholder "{Aggregate n}" (n its
// index in the column's own aggregate list) and each subquery value as "{Subquery n}". The
// aggregates' running values per result row live in their sparse lists; grouping works on
// those lists through the two operations of TColumnList.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/sql/AggSparseList.h"
#include "engine/sql/StmtCodes.h"
#include "engine/sql/StmtItemList.h"
#include "engine/sql/StmtResolver.h"
#include "engine/sql/StmtSubqueryList.h"

class TAggregateList;
class TColumnList;

// The capacity hint every aggregate's sparse list is created with.
inline constexpr int AggregateCapacityHint = 1000;

class TAggregateItem {
 public:
  explicit TAggregateItem(TAggregateList* owner);
  TAggregateList* Owner;
  std::string AggregateStr;  // canonical argument text; "0" for COUNT(*)
  int32_t ColIndex = 0;      // result column holding the argument's value
  uint8_t Aggregate = akSum;
  bool IsDistinctAg = false;
  std::unique_ptr<TAggSparseList> SparseList;  // never null
};

class TAggregateList : public TStmtItemList<TAggregateItem, TAggregateList> {
 public:
  TAggregateList() = default;
  TAggregateList(TAggregateList&&) = default;
  TAggregateList& operator=(TAggregateList&&) = default;
  // Becomes a copy of the descriptions of source's aggregates, each with a fresh, empty
  // sparse list. Assigning a list to itself changes nothing.
  void Assign(const TAggregateList& source);
};

class TColumnItem {
 public:
  explicit TColumnItem(TColumnList* owner);
  ~TColumnItem();
  TColumnList* Owner;
  std::string ColumnExpr;  // canonical expression text
  std::string AsAlias;     // caption
  bool IsAsExplicit = false;
  // Owned only while AutoFree is set; a column whose AutoFree was cleared forgets Resolver
  // without freeing it (whoever cleared the flag frees the expression).
  TResolverPtr Resolver;
  bool AutoFree = true;
  bool IsTemporaryCol = false;  // removed from the result before it is shown
  int16_t CastType = 0;         // type code of a CAST, 0 for none
  int16_t CastLen = 1;          // CHAR size of a CAST, at least 1
  TAggregateList AggregateList;
  TSubqueryList SubqueryList;

  // Stores a CAST: the type code and the CHAR size, raised to 1 when smaller. A size above
  // the 16-bit range raises EMiraError.
  void SetCast(int16_t castType, int64_t charSize);
  // Frees Resolver when the column owns it, else only forgets it.
  void FreeResolver();
};

class TColumnList : public TStmtItemList<TColumnItem, TColumnList> {
 public:
  TColumnList() = default;
  TColumnList(TColumnList&&) = default;
  TColumnList& operator=(TColumnList&&) = default;
  // Frees one column; raises EMiraError for an index outside 0..Count-1.
  void Delete(int index) { DeleteAt(index); }
  // Calls op for every aggregate of every column, columns and aggregates in order.
  void ForEachAggregate(const std::function<void(TAggregateItem&)>& op);
  // Puts every aggregate's running values into a sorted order of rows: position p (1..count)
  // of the new list takes the accumulator of row sourceRowAt(p) of the old list. Rows the
  // old list holds no accumulator for stay empty.
  void ReorderAggregates(int count, const std::function<int(int)>& sourceRowAt);
};

// The caption of a column without an alias: the first aggregate's ("SUM OF x", "COUNT(*)")
// when the column has one, else the expression text; field markers are taken out.
std::string DefaultColumnCaption(const std::string& columnExpr, const TAggregateList& aggregates);
