// Tables of a statement (FROM, and the table of UPDATE, DELETE, PACK, ZAP, REINDEX), the
// ORDER BY and GROUP BY entries that refer to result columns, and the datasets an expression
// reads with how often it reads each.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sql/StmtItemList.h"
#include "engine/sql/StmtResolver.h"

class TTableList;
class TOrderByList;
class TReferencedDatasetList;

class TTableItem {
 public:
  explicit TTableItem(TTableList* owner) : Owner(owner) {}
  TTableList* Owner;
  std::string TableName;  // as written; a quoted path without its quotes
  std::string Alias;      // the alias, else the name, else a path's file name
  TDataSet* DataSet = nullptr;
  bool IsFullPath = false;  // named by a quoted file path
};

class TTableList : public TStmtItemList<TTableItem, TTableList> {
 public:
  // Adds the table named by an identifier or by a quoted path (a string literal token,
  // quotes included). An empty alias stands for none: the table then goes by its name, or
  // for a path by the file name without directory and extension.
  TTableItem* AddTable(const std::string& nameToken, const std::string& alias);
  // Position of the table named name: the first whose alias matches, else the first whose
  // name matches (without regard to case, brackets ignored); -1 when none does.
  int IndexOfTable(const std::string& name) const;
};

class TOrderByItem {
 public:
  explicit TOrderByItem(TOrderByList* owner) : Owner(owner) {}
  TOrderByList* Owner;
  int32_t ColIndex = -1;  // zero-based result column; -1 while given by name
  std::string Alias;      // canonical text of a named item; empty for a column number
  bool Desc = false;
};

// Used for ORDER BY and for GROUP BY.
class TOrderByList : public TStmtItemList<TOrderByItem, TOrderByList> {
 public:
  // Adds an entry written as text: a column number n (digits only) refers to column n - 1
  // (numbers beyond the 32-bit range saturate, so the analyser reports them out of range);
  // any other text names the entry.
  TOrderByItem* AddItem(const std::string& text, bool desc = false);
};

class TReferencedDataSetItem {
 public:
  explicit TReferencedDataSetItem(TReferencedDatasetList* owner) : Owner(owner) {}
  TReferencedDatasetList* Owner;
  TDataSet* DataSet = nullptr;
  int32_t RefCount = 1;
};

class TReferencedDatasetList
    : public TStmtItemList<TReferencedDataSetItem, TReferencedDatasetList> {
 public:
  int IndexOf(const TDataSet* dataSet) const;  // -1 when no item holds it
};
