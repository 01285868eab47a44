/*
 * Fills WHERE optimisation entries and resets a SET RANGE. Entries keep their values unquoted, and
 * clearing the resolver vectors frees each compiled expression through the deleter it carries.
 */
#include "engine/sql/StmtWhere.h"

#include "engine/sql/SqlLiteral.h"

TWhereOptimizeItem* TWhereOptimizeList::AddEntry(const std::string& fieldNames,
                                                 const std::string& rangeStart,
                                                 const std::string& rangeEnd, uint8_t relOperator) {
  TWhereOptimizeItem* item = Add();
  item->FieldNames = fieldNames;
  item->RangeStart = UnquoteSqlValue(rangeStart);
  item->RangeEnd = UnquoteSqlValue(rangeEnd);
  item->RelOperator = relOperator;
  return item;
}

void TUserDefinedRange::ClearResolvers() {
  StartResolvers.clear();
  EndResolvers.clear();
}

void TUserDefinedRange::Clear() {
  // Clear also drops the compiled start and end expressions, so a cleared range holds none.
  ClearResolvers();
  ForFields.Clear();
  StartValues.Clear();
  EndValues.Clear();
  UsingIndex.clear();
}
