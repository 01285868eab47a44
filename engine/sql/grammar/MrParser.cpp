/*
 * Holds the semantic actions of the SQL grammar. As rules are reduced, the parser records tables,
 * columns, aggregates, subqueries, join conditions, updates, inserts and table definitions in the
 * statement being analysed, and returns the rewritten text of expressions. CurrentAnalizer is the
 * statement that receives the clauses; it moves into a subquery between BeginSubquery and
 * EndSubquery, and to a new union statement on BeginUnion. Aggregates and subqueries of the column
 * being parsed gather in FColumn until AddColumn, AddHavingColumn or SetPivot hands them over and
 * resets it. FInConstants, FJoin, FInsert and FCreateTable hold the other pending parts, and the
 * Query host, when present, is told of names and supplies parameter values.
 */
#include "engine/sql/grammar/MrParser.h"

#include <limits>
#include <utility>

#include "engine/sql/SqlLiteral.h"
#include "engine/sql/SqlNames.h"
#include "engine/sql/SqlTextMarkers.h"
#include "engine/sql/grammar/SqlParamText.h"
#include "mryacc_tokens.h"
#include "platform/Format.h"

namespace {

// The value of an unsigned integer token; numbers beyond the 32-bit range saturate, so that
// whoever checks a size or a position sees it out of range.
int64_t UnsignedValue(const std::string& digits) {
  int64_t n = 0;
  for (char c : digits) {
    // Reading stops at the first non-digit, so "12AB" gives 12.
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    // Saturates: "4294967296" gives 2147483647 at its tenth digit, so n stays far inside the
    // int64_t range.
    if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return n;
}

int32_t SizeValue(const std::string& digits) {
  return static_cast<int32_t>(UnsignedValue(digits));
}

uint8_t RelOperatorOf(const std::string& op) {
  if (op == "=") return roEqual;
  if (op == ">") return roGreater;
  if (op == ">=") return roGreaterEqual;
  if (op == "<") return roLess;
  if (op == "<=") return roLessEqual;
  // Any other operator, such as <>, maps to roNotEqual.
  return roNotEqual;
}

}  // namespace

TmrParser::TmrParser(TSqlStatement& analizer, TSqlParseHost* query)
    : Analizer(&analizer), CurrentAnalizer(&analizer), Query(query) {
  yyLayoutFirst = mryacc::COMMENT;
  yyLayoutLast = mryacc::NEWLINE;
  yyIllegalToken = mryacc::ILLEGAL;
}

bool TmrParser::InWhere() {
  // The cast is redone only when the lexer object changes; a lexer that is not a TmrLexer reads as
  // outside WHERE.
  if (yylexer != FScanner) {
    FScanner = yylexer;
    FLexer = dynamic_cast<TmrLexer*>(yylexer);
  }
  return FLexer != nullptr && FLexer->InWhere;
}

void TmrParser::SemanticError(const char* message) {
  // Reports the message and then aborts the parse; the callers return right after it.
  yyerror(message);
  yyabort();
}

std::string TmrParser::FieldRef(const std::string& name) {
  // Field and table names go to the Query host as they are met, as well as into the statement.
  if (Query != nullptr) Query->AddSQLFieldName(name);
  return FieldMarkerText(name);
}

std::string TmrParser::ParameterText(const std::string& name) {
  std::string text;
  std::string fieldName;
  TSqlParamValue value;
  // A parameter bound to a field becomes a field marker, otherwise its value text, or an empty
  // text when the host gives neither. The name is always recorded in the root statement's Params,
  // not in the current subquery's.
  if (Query != nullptr && Query->ParamAsField(name, fieldName)) {
    text = FieldMarkerText(fieldName);
  } else if (Query != nullptr && Query->ParamValue(name, value)) {
    text = SqlParamText(value);
  }
  Analizer->Params.Add(name);
  return text;
}

void TmrParser::SelectAll() {
  CurrentAnalizer->DoSelectAll = true;
  if (Query != nullptr) Query->AddSQLFieldName("*");
}

void TmrParser::AddTableAllFields(const std::string& table) {
  CurrentAnalizer->TableAllFields.Add(table);
  if (Query != nullptr) Query->AddSQLFieldName(table + ".*");
}

void TmrParser::AddTable(const std::string& nameToken, const std::string& alias) {
  CurrentAnalizer->TableList.AddTable(nameToken, alias);
  if (Query != nullptr) Query->AddSQLTableName(nameToken);
}

// ---- Columns ----

void TmrParser::SetCast(int16_t type, const std::string& size) {
  FColumn.CastType = type;
  // The cast size is kept as the saturated number of the size token.
  FColumn.CastSize = UnsignedValue(size);
}

void TmrParser::AddColumn(TColumnList& list, const std::string& text, const std::string& alias) {
  TColumnItem* column = list.Add();
  column->ColumnExpr = text;
  column->AggregateList = std::move(FColumn.Aggregates);
  std::string caption = alias;
  // A column holding a subquery with no alias is captioned "Subquery", and that caption counts as
  // explicit.
  if (FColumn.Subqueries.Count() > 0) {
    column->SubqueryList = std::move(FColumn.Subqueries);
    if (caption.empty()) caption = "Subquery";
  }
  if (FColumn.CastType != 0) column->SetCast(FColumn.CastType, FColumn.CastSize);
  if (!caption.empty()) {
    column->AsAlias = caption;
    column->IsAsExplicit = true;
  } else {
    column->AsAlias = DefaultColumnCaption(text, column->AggregateList);
  }
  // Clears the pending aggregates, subqueries and cast so that the next column starts empty.
  FColumn = TPendingColumn();
}

void TmrParser::AddHavingColumn(const std::string& text) {
  TColumnItem* column = CurrentAnalizer->ColumnList.Add();
  column->ColumnExpr = text;
  column->AggregateList = std::move(FColumn.Aggregates);
  // A subquery compared in HAVING is read by the having column like any column's.
  column->SubqueryList = std::move(FColumn.Subqueries);
  column->IsTemporaryCol = true;
  // HavingCol is the index of the column just appended.
  CurrentAnalizer->HavingCol = CurrentAnalizer->ColumnList.Count() - 1;
  FColumn = TPendingColumn();
}

void TmrParser::SetPivot(const std::string& text) {
  CurrentAnalizer->PivotStr = text;
  FColumn = TPendingColumn();
}

void TmrParser::AddPivotConstants() {
  for (const std::string& constant : FInConstants)
    CurrentAnalizer->PivotInList.Add(UnquoteSqlValue(constant));
  FInConstants.clear();
}

std::string TmrParser::AddAggregate(uint8_t kind, const std::string& argument, bool distinct) {
  TAggregateItem* item = FColumn.Aggregates.Add();
  item->Aggregate = kind;
  item->AggregateStr = argument;
  item->IsDistinctAg = distinct;
  // The placeholder numbers the aggregate within its column: a column's second aggregate gives
  // placeholder 1.
  return AggregatePlaceholder(FColumn.Aggregates.Count() - 1);
}

// ---- Subqueries ----

void TmrParser::BeginSubquery() {
  TSqlStatement* subquery = CurrentAnalizer->AddSubquery();
  // The outer column's pending parts are pushed so that the subquery's own aggregates and
  // subqueries gather apart. Each BeginSubquery must be paired with an EndSubquery, which pops
  // them back.
  FOuterColumns.push_back(std::move(FColumn));
  FColumn = TPendingColumn();
  CurrentAnalizer = subquery;
}

void TmrParser::EndSubquery() {
  // Remembered so that ColumnSubquery or SubqueryRef, reduced after it, can find the subquery in
  // the parent's list.
  FLastSubquery = CurrentAnalizer;
  CurrentAnalizer = CurrentAnalizer->ParentAnalizer;
  FColumn = std::move(FOuterColumns.back());
  FOuterColumns.pop_back();
}

void TmrParser::BeginUnion() {
  // Union statements are made by the root statement, not by the current one.
  CurrentAnalizer = Analizer->NewUnionAnalizer();
  FColumn = TPendingColumn();
}

std::string TmrParser::ColumnSubquery() {
  TSubqueryList& list = CurrentAnalizer->SubqueryList;
  // The subquery is taken out of the statement's list and owned by the pending column; its
  // placeholder is its index within that column.
  FColumn.Subqueries.Add(list.Extract(list.IndexOf(FLastSubquery)));
  return SubqueryPlaceholder(FColumn.Subqueries.Count() - 1);
}

std::string TmrParser::SubqueryRef(uint8_t kind) {
  CurrentAnalizer->SubqueryKindList.push_back(kind);
  // Unlike ColumnSubquery, this leaves the subquery in the statement's list and refers to it by
  // its index there.
  return SubqueryReference(CurrentAnalizer->SubqueryList.IndexOf(FLastSubquery));
}

void TmrParser::FromSubquery(const std::string& alias) {
  CurrentAnalizer->SubqueryInFrom = true;
  CurrentAnalizer->SubqueryAlias = alias;
}

// ---- Where expressions ----

std::string TmrParser::Comparison(const std::string& left, const char* op, const std::string& right,
                                  uint8_t relOperator) {
  // Every equality, in any clause, is a join candidate, with its left and right sides kept in
  // separate lists.
  if (relOperator == roEqual) {
    CurrentAnalizer->LJoinCandidateList.Add(left);
    CurrentAnalizer->RJoinCandidateList.Add(right);
  }
  // The right side is passed as both bounds of the entry; only comparisons reduced while the lexer
  // reports WHERE are recorded.
  if (InWhere()) CurrentAnalizer->WhereOptimizeList.AddEntry(left, right, right, relOperator);
  return left + op + right;
}

std::string TmrParser::Between(const std::string& value, const std::string& low,
                               const std::string& high, bool constantBounds) {
  // Only constant bounds are recorded, as a range entry with roEqual; example: value A with bounds
  // 1 and 5 gives "(A >= 1) AND (A <= 5)".
  if (constantBounds && InWhere())
    CurrentAnalizer->WhereOptimizeList.AddEntry(value, low, high, roEqual);
  return Format("(%s >= %s) AND (%s <= %s)", {value, low, value, high});
}

std::string TmrParser::InConstants(const std::string& value, bool negated) {
  std::string text = negated ? "NOT ( " : "( ";
  // Builds one equality per constant, joined by OR: value X with constants 1 and 2 gives "( (X =
  // 1) OR (X = 2) )".
  for (size_t i = 0; i < FInConstants.size(); ++i) {
    if (i > 0) text += " OR ";
    text += Format("(%s = %s)", {value, FInConstants[i]});
  }
  text += " )";
  // Cleared so that the next IN list starts empty.
  FInConstants.clear();
  return text;
}

std::string TmrParser::Like(const std::string& value, const std::string& pattern,
                            const std::string& escape, bool negated) {
  return Format(negated ? "SQLNOTLIKE(%s, %s, %s)" : "SQLLIKE(%s, %s, %s)",
                {value, pattern, escape});
}

// ---- JOIN ... ON ----

std::string TmrParser::JoinOperand(bool left, const std::string& table, const std::string& field) {
  (left ? FJoin.LeftRefTest : FJoin.RightRefTest).Add(table);
  (left ? FJoin.LeftRefField : FJoin.RightRefField).Add(field);
  // The table lists keep an empty name, but the condition text puts [dummy] in its place so that
  // the operand stays in table.field form.
  return (table.empty() ? std::string("[dummy]") : table) + "." + field;
}

std::string TmrParser::JoinComparison(const std::string& left, const std::string& op,
                                      const std::string& right) {
  // One operator per comparison, in the order of reduction, kept beside the operand lists that
  // JoinOperand fills.
  FJoin.RelOperators.push_back(RelOperatorOf(op));
  return left + op + right;
}

std::string TmrParser::JoinConnective(const std::string& left, const std::string& word,
                                      const std::string& right, uint8_t connective) {
  FJoin.AndOr.push_back(connective);
  // The comparisons stay as written without blanks; the connective needs them to remain a
  // word of the condition the analyser compiles.
  return left + " " + word + " " + right;
}

void TmrParser::FinishJoin(const std::string& condition) {
  FJoin.JoinExpression = condition;
  // The gathered join is copied into a new join item before its condition parts are cleared for
  // the next JOIN.
  CurrentAnalizer->JoinList.Add()->Assign(FJoin);
  FJoin.ClearCondition();
}

// ---- UPDATE, INSERT ----

void TmrParser::AddUpdate(const std::string& column, const std::string& value) {
  TUpdateItem* item = CurrentAnalizer->UpdateColumnList.Add();
  item->ColName = column;
  item->ColExpr = value;
}

void TmrParser::BeginInsert(const std::string& target) {
  // FInsert stays the target of AddInsertField and AddInsertValue until the next BeginInsert.
  FInsert = CurrentAnalizer->InsertList.Add();
  FInsert->SetTable(target);
  if (Query != nullptr) Query->AddSQLTableName(target);
}

void TmrParser::AddInsertField(const std::string& name) {
  FInsert->FieldNames.Add(name);
}

void TmrParser::AddInsertValue(const std::string& text) {
  FInsert->ExprList.Add(text);
}

// ---- CREATE TABLE, ALTER TABLE ----

void TmrParser::BeginCreateTable(const std::string& nameToken) {
  // CREATE and ALTER share FCreateTable, which the field and key actions that follow write to.
  FCreateTable = Analizer->CreateTableList.Add();
  FCreateTable->TableName = UnquoteSqlValue(nameToken);
}

void TmrParser::BeginAlterTable(const std::string& nameToken) {
  FCreateTable = Analizer->AlterTableList.Add();
  FCreateTable->TableName = UnquoteSqlValue(nameToken);
}

void TmrParser::SetFieldType(int32_t type, const std::string& first, const std::string& second) {
  FFieldType = type;
  // Only CHAR takes a size and only FLOAT a precision and scale; other types zero them, and every
  // call clears the blob type.
  FSize = type == tcChar ? SizeValue(first) : 0;
  FPrecision = type == tcFloat ? SizeValue(first) : 0;
  FScale = type == tcFloat ? SizeValue(second) : 0;
  FBlobType = 0;
}

void TmrParser::SetBlobType(const std::string& number) {
  const int64_t blobType = UnsignedValue(number);
  // The blob type is checked before anything changes; a wrong type aborts the parse.
  if (!IsValidBlobType(blobType)) return SemanticError("BLOB FIELD: wrong type (1-5)");
  // The blob type is set after SetFieldType, which would otherwise zero it.
  SetFieldType(tcBlob);
  FBlobType = static_cast<int32_t>(blobType);
}

void TmrParser::AddFieldDef(const std::string& name) {
  // A duplicate field name aborts the parse with an error.
  if (FCreateTable->Fields.IndexOf(name) >= 0) return SemanticError("Duplicate field name");
  FCreateTable->Fields.Add(name, FFieldType, FPrecision, FScale, FSize, FBlobType, false);
}

void TmrParser::AddAlterAction(const std::string& name, bool drop) {
  if (FCreateTable->Fields.IndexOfAction(name, drop) >= 0)
    return SemanticError("Duplicate field name");
  if (drop) {
    // A dropped field is stored with zero type and sizes and with the drop flag set.
    FCreateTable->Fields.Add(name, 0, 0, 0, 0, 0, true);
  } else {
    FCreateTable->Fields.Add(name, FFieldType, FPrecision, FScale, FSize, FBlobType, false);
  }
}

void TmrParser::AddPrimaryKey(const std::string& name) {
  // A key field must already have been added to the table's fields by an earlier field definition.
  if (FCreateTable->Fields.IndexOf(name) < 0) return SemanticError("PRIMARY KEY: field not found");
  FCreateTable->PrimaryKey.Add(name);
}
