// What UPDATE and INSERT write: the SET assignments of an UPDATE, and one entry per INSERT of
// a script with its target, its field names and its value texts.
#pragma once

#include <string>
#include <vector>

#include "engine/sql/StmtItemList.h"
#include "engine/sql/StmtResolver.h"
#include "platform/StringList.h"

class TUpdateList;
class TInsertList;

class TUpdateItem {
 public:
  explicit TUpdateItem(TUpdateList* owner) : Owner(owner) {}
  TUpdateList* Owner;
  std::string ColName;  // as written
  std::string ColExpr;  // canonical expression text
  TResolverPtr Resolver;
  TField* Field = nullptr;
};

class TUpdateList : public TStmtItemList<TUpdateItem, TUpdateList> {};

// The value text of an INSERT value written as NULL.
inline constexpr const char* InsertNullText = "NULL";

class TInsertItem {
 public:
  explicit TInsertItem(TInsertList* owner) : Owner(owner) {}
  TInsertList* Owner;
  std::string TableName;    // a quoted path without its quotes
  bool IsFullPath = false;  // named by a quoted file path
  TStringList FieldNames;   // empty: all fields in their order
  TStringList ExprList;     // canonical value texts; InsertNullText for NULL
  // Compiled values; entry i belongs to ExprList[i] and stays empty for NULL.
  std::vector<TResolverPtr> ResolverList;
  TDataSet* DataSet = nullptr;

  // Sets the target from an identifier or a quoted path (a string literal token).
  void SetTable(const std::string& nameToken);
};

class TInsertList : public TStmtItemList<TInsertItem, TInsertList> {};
