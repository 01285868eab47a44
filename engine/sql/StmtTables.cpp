/*
 * Fills the table, ORDER BY and referenced-dataset lists of a statement from parsed text. Each
 * entry is created by its list's Add and then set, and every lookup scans in list order.
 */
#include "engine/sql/StmtTables.h"

#include <limits>

#include "engine/sql/SqlLiteral.h"
#include "engine/sql/SqlNames.h"

TTableItem* TTableList::AddTable(const std::string& nameToken, const std::string& alias) {
  TTableItem* item = Add();
  if (IsSqlStringToken(nameToken)) {
    item->TableName = UnquoteSqlValue(nameToken);
    item->IsFullPath = true;
    item->Alias = alias.empty() ? FileAliasOf(item->TableName) : alias;
  } else {
    item->TableName = nameToken;
    item->Alias = alias.empty() ? nameToken : alias;
  }
  return item;
}

int TTableList::IndexOfTable(const std::string& name) const {
  int byName = -1;
  for (int i = 0; i < Count(); ++i) {
    const TTableItem* t = Items(i);
    // An alias match returns at once, even after an earlier name match. With CUSTOMER aliased C,
    // then ORDERS aliased CUSTOMER, looking up CUSTOMER finds position 1.
    if (SameSqlName(t->Alias, name)) return i;
    if (byName < 0 && SameSqlName(t->TableName, name)) byName = i;
  }
  return byName;
}

TOrderByItem* TOrderByList::AddItem(const std::string& text, bool desc) {
  TOrderByItem* item = Add();
  item->Desc = desc;
  const bool number = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (!number) {
    item->Alias = text;
    return item;
  }
  int64_t n = 0;
  for (char c : text) {
    n = n * 10 + (c - '0');
    // Accumulating in 64 bits lets this check see the overflow. "99999999999" stops at 2147483647
    // and gives ColIndex 2147483646, while "3" gives 2.
    if (n > std::numeric_limits<int32_t>::max()) {
      n = std::numeric_limits<int32_t>::max();
      break;
    }
  }
  item->ColIndex = static_cast<int32_t>(n - 1);
  return item;
}

int TReferencedDatasetList::IndexOf(const TDataSet* dataSet) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->DataSet == dataSet) return i;
  return -1;
}
