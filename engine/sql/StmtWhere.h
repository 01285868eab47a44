// Hints for restricting a table before it is scanned: the comparisons of WHERE that an index
// range or a filter might answer, and the range a statement sets explicitly with SET RANGE.
// Both only narrow what is read; WHERE is still evaluated on every row read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/StmtCodes.h"
#include "engine/sql/StmtItemList.h"
#include "engine/sql/StmtResolver.h"
#include "platform/StringList.h"

class TWhereOptimizeList;

class TWhereOptimizeItem {
 public:
  explicit TWhereOptimizeItem(TWhereOptimizeList* owner) : Owner(owner) {}
  TWhereOptimizeList* Owner;
  TDataSet* DataSet = nullptr;
  std::string FieldNames;  // canonical text of the compared operand
  std::string RangeStart;  // values without their quotes
  std::string RangeEnd;
  uint8_t RelOperator = roEqual;  // roEqual: the closed range RangeStart..RangeEnd
  bool CanOptimize = false;
};

class TWhereOptimizeList : public TStmtItemList<TWhereOptimizeItem, TWhereOptimizeList> {
 public:
  // Adds an entry; the values are taken as written, one pair of enclosing quotes removed.
  TWhereOptimizeItem* AddEntry(const std::string& fieldNames, const std::string& rangeStart,
                               const std::string& rangeEnd, uint8_t relOperator);
};

// SET RANGE FOR FIELDS ... FROM ... TO ... USING INDEX ...
class TUserDefinedRange {
 public:
  TStringList ForFields;
  TStringList StartValues;
  TStringList EndValues;
  std::string UsingIndex;
  std::vector<TResolverPtr> StartResolvers;
  std::vector<TResolverPtr> EndResolvers;

  void ClearResolvers();
  // Back to no range at all.
  void Clear();
};
