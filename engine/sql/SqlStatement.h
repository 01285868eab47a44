// One parsed SQL statement: the statement fields that the parser fills and the analyser
// resolves and runs. The analyser derives from this class; subqueries, the WITH part of
// MERGE and nested statements are statements of their own, made by NewStatement so that an
// analyser's subqueries are analysers too. A statement owns everything it holds: its lists,
// its subqueries (recursively) and its WITH part; ParentAnalizer is a plain link upwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/StmtChanges.h"
#include "engine/sql/StmtCodes.h"
#include "engine/sql/StmtColumns.h"
#include "engine/sql/StmtDefinitions.h"
#include "engine/sql/StmtJoins.h"
#include "engine/sql/StmtSubqueryList.h"
#include "engine/sql/StmtTables.h"
#include "engine/sql/StmtWhere.h"
#include "platform/StringList.h"

class TSqlStatement {
 public:
  // parent: the enclosing statement of a subquery; null for a main statement.
  explicit TSqlStatement(TSqlStatement* parent = nullptr);
  virtual ~TSqlStatement();
  TSqlStatement(const TSqlStatement&) = delete;
  TSqlStatement& operator=(const TSqlStatement&) = delete;

  // Makes an empty statement of this statement's class (an analyser makes analysers).
  virtual std::unique_ptr<TSqlStatement> NewStatement(TSqlStatement* parent);
  // A new subquery of this statement level, appended to SubqueryList.
  TSqlStatement* AddSubquery();
  // A new top-level statement (no parent) as the WITH part of MERGE, replacing any earlier.
  TSqlStatement* NewUnionAnalizer();
  // The statement at the top of the parent chain.
  TSqlStatement* Outermost();
  // Back to the state of a new statement: every list emptied, subqueries and the WITH part
  // freed (with everything they hold), the flags and texts reset. ParentAnalizer stays.
  virtual void ClearStatement();

  uint8_t Statement = skSelect;  // TStatementKind
  bool IsDistinct = false;
  bool DoSelectAll = false;  // SELECT *
  TColumnList ColumnList;    // select columns and the having column
  TTableList TableList;
  TJoinOnList JoinList;
  // Left and right texts of every "=" in WHERE, for finding implicit joins.
  TStringList LJoinCandidateList;
  TStringList RJoinCandidateList;
  std::string WhereStr;
  TWhereOptimizeList WhereOptimizeList;
  TOrderByList OrderByList;
  TOrderByList GroupByList;
  int32_t HavingCol = -1;  // index of the having column in ColumnList
  TSubqueryList SubqueryList;
  std::vector<uint8_t> SubqueryKindList;  // TSubqueryKind per subquery reference
  TStringList TableAllFields;             // tables named in IDENT.*
  TUpdateList UpdateColumnList;
  TInsertList InsertList;
  TCreateTableList CreateTableList;
  TCreateTableList AlterTableList;
  bool IndexUnique = false;
  bool IndexDescending = false;
  TStringList IndexColumnList;
  std::string IndexName;
  std::string IndexTable;  // CREATE/DROP INDEX, DROP TABLE
  std::string PivotStr;
  TStringList PivotInList;  // PIVOT IN constants without quotes
  bool PivotInSubquery = false;
  TColumnList TransformColumnList;
  std::unique_ptr<TSqlStatement> UnionAnalizer;  // WITH part of MERGE
  bool SubqueryInFrom = false;
  std::string SubqueryAlias;
  std::string IntoTable;  // SELECT ... INTO name FOR APPEND
  TUserDefinedRange UserDefinedRange;
  // One string parameter per use of a :name parameter, by name, in order of use; the
  // analyser turns them into the query component's parameters.
  TStringList Params;
  TSqlStatement* ParentAnalizer;
};
