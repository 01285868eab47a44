// The SQL parser: reads one statement text (or a script of INSERT, CREATE TABLE or ALTER
// TABLE statements of one kind) with the grammar of Sql.y and, while it reduces, fills the
// statement model of Analizer and rewrites every expression into the canonical text of the
// expression language: field references become field markers, parameters their values, and
// BETWEEN, IN, LIKE, IS NULL, TRIM, EXTRACT and SUBSTRING calls of the expression language.
//
// Subqueries become statements of their own, made by the current statement's NewStatement
// (an analyser makes analysers), appended to its SubqueryList and filled while they are
// current. A subquery that a column shows moves from there into that column's list. Each
// statement level keeps the pending parts of the column it is reading (aggregates,
// subqueries, cast) apart from the levels around it, so a column inside a subquery never
// takes what belongs to the column of the enclosing statement.
//
// Semantic errors ("Duplicate field name", "BLOB FIELD: wrong type (1-5)", "PRIMARY KEY:
// field not found") end the parse like a syntax error: yyparse answers 1 with the message in
// yyerrormsg. Exceptions of the scanner (a date that does not convert, an over-long token)
// and of the model pass through yyparse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/CustomParser.h"
#include "engine/sql/SqlStatement.h"
#include "engine/sql/grammar/MrLexer.h"
#include "engine/sql/grammar/SqlParseHost.h"

class TmrParser : public TCustomParser {
 public:
  // analizer: the statement to fill; query: the component asked for names and parameter
  // values, or null. Neither is owned.
  explicit TmrParser(TSqlStatement& analizer, TSqlParseHost* query = nullptr);
  int yyparse() override;

  TSqlStatement* Analizer;         // the main statement
  TSqlStatement* CurrentAnalizer;  // the innermost statement being read
  TSqlParseHost* Query;

 protected:
  void yyaction(int32_t yyruleno) override;

 private:
  // What the column being read at one statement level collects before the column exists.
  struct TPendingColumn {
    TAggregateList Aggregates;
    TSubqueryList Subqueries;
    int16_t CastType = 0;
    int64_t CastSize = 0;
  };

  // Semantic actions (Sql.y).
  void SetStatementKind(uint8_t kind) { Analizer->Statement = kind; }
  bool InWhere();
  std::string FieldRef(const std::string& name);
  std::string ParameterText(const std::string& name);
  void SelectAll();
  void AddTableAllFields(const std::string& table);
  void AddTable(const std::string& nameToken, const std::string& alias);
  void SetCast(int16_t type, const std::string& size);
  // A select column (into ColumnList) or a TRANSFORM item (into TransformColumnList).
  void AddColumn(TColumnList& list, const std::string& text, const std::string& alias);
  void AddHavingColumn(const std::string& text);
  void SetPivot(const std::string& text);
  void AddPivotConstants();
  std::string AddAggregate(uint8_t kind, const std::string& argument, bool distinct);
  void BeginSubquery();
  void EndSubquery();
  void BeginUnion();
  std::string ColumnSubquery();
  std::string SubqueryRef(uint8_t kind);
  void FromSubquery(const std::string& alias);
  std::string Comparison(const std::string& left, const char* op, const std::string& right,
                         uint8_t relOperator);
  std::string Between(const std::string& value, const std::string& low, const std::string& high,
                      bool constantBounds);
  std::string InConstants(const std::string& value, bool negated);
  static std::string Like(const std::string& value, const std::string& pattern,
                          const std::string& escape, bool negated);
  // JOIN ... ON
  std::string JoinOperand(bool left, const std::string& table, const std::string& field);
  std::string JoinComparison(const std::string& left, const std::string& op,
                             const std::string& right);
  std::string JoinConnective(const std::string& left, const std::string& word,
                             const std::string& right, uint8_t connective);
  void FinishJoin(const std::string& condition);
  // UPDATE, INSERT
  void AddUpdate(const std::string& column, const std::string& value);
  void BeginInsert(const std::string& target);
  void AddInsertField(const std::string& name);
  void AddInsertValue(const std::string& text);
  // CREATE TABLE, ALTER TABLE
  void BeginCreateTable(const std::string& nameToken);
  void BeginAlterTable(const std::string& nameToken);
  void SetFieldType(int32_t type, const std::string& first = {}, const std::string& second = {});
  void SetBlobType(const std::string& number);
  void AddFieldDef(const std::string& name);
  void AddAlterAction(const std::string& name, bool drop);
  void AddPrimaryKey(const std::string& name);
  void SemanticError(const char* message);

  TCustomLexer* FScanner = nullptr;
  TmrLexer* FLexer = nullptr;  // FScanner when it is the SQL one (InWhere lives there)
  TPendingColumn FColumn;
  std::vector<TPendingColumn> FOuterColumns;  // of the enclosing statement levels
  TSqlStatement* FLastSubquery = nullptr;     // the subquery whose ")" was just read
  std::vector<std::string> FInConstants;
  TJoinOnItem FJoin{nullptr};  // the join being read
  TInsertItem* FInsert = nullptr;
  TCreateTableItem* FCreateTable = nullptr;
  // The field definition being read.
  int32_t FFieldType = 0;
  int32_t FPrecision = 0;
  int32_t FScale = 0;
  int32_t FSize = 0;
  int32_t FBlobType = 0;
};
