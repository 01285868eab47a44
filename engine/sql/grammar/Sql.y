/* The SQL dialect of the query component. Every action either fills the statement model
   through TmrParser's helpers or builds the canonical text of an expression as the rule's
   value ($$); nothing is evaluated here. Token numbers are fixed: the scanner, the model's
   type codes (the type keywords' numbers) and stored parse tables rely on them. */
%{
#include "engine/sql/grammar/MrParser.h"

#include "engine/sql/SqlLiteral.h"
%}

%token IDENT 257 UINT 258 SINT 259 NUMERIC 260 STRING 261
%token COMMA 262 "," LPAREN 263 "(" RPAREN 264 ")" DOT 265 "." SEMICOLON 266 ";"
%token COLON 267 ":"
%token K_OR 268 "OR" K_AND 269 "AND"
%token EQ 270 "=" NE 271 "<>" GT 272 ">" LT 273 "<" GE 274 ">=" LE 275 "<="
%token K_BETWEEN 276 "BETWEEN" K_IN 277 "IN" K_LIKE 278 "LIKE"
%token PLUS 279 "+" MINUS 280 "-" SLASH 281 "/" STAR 282 "*"
%token K_MOD 283 "MOD" K_DIV 284 "DIV" K_SHL 285 "SHL" K_SHR 286 "SHR"
%token RESERVED 287 POWER 288 "^" K_NOT 289 "NOT" ILLEGAL 290
%token COMMENT 291 BLANK 292 TAB 293 NEWLINE 294
%token K_TRUE 295 "TRUE" K_FALSE 296 "FALSE" K_SELECT 297 "SELECT" K_DISTINCT 298 "DISTINCT"
%token K_FROM 299 "FROM" K_WHERE 300 "WHERE" K_ORDER 301 "ORDER" K_BY 302 "BY"
%token K_ASC 303 "ASC" K_DESC 304 "DESC" K_AS 305 "AS" K_INNER 306 "INNER"
%token K_OUTER 307 "OUTER" K_FULL 308 "FULL" K_JOIN 309 "JOIN" K_ON 310 "ON"
%token K_GROUP 311 "GROUP" K_HAVING 312 "HAVING" K_ANY 313 "ANY" K_ALL 314 "ALL"
%token K_SUM 315 "SUM" K_AVG 316 "AVG" K_COUNT 317 "COUNT" K_MIN 318 "MIN" K_MAX 319 "MAX"
%token K_STDEV 320 "STDEV" K_LEFT 321 "LEFT" K_RIGHT 322 "RIGHT" K_LEADING 323 "LEADING"
%token K_TRAILING 324 "TRAILING" K_BOTH 325 "BOTH" K_TRIM 326 "TRIM" K_EXTRACT 327 "EXTRACT"
%token K_YEAR 328 "YEAR" K_MONTH 329 "MONTH" K_DAY 330 "DAY" K_HOUR 331 "HOUR"
%token K_MINUTE 332 "MINUTE" K_SECOND 333 "SECOND" K_FOR 334 "FOR"
%token K_SUBSTRING 335 "SUBSTRING" K_DELETE 336 "DELETE" K_UPDATE 337 "UPDATE"
%token K_INSERT 338 "INSERT" K_INTO 339 "INTO" K_VALUES 340 "VALUES" K_SET 341 "SET"
%token K_CAST 342 "CAST" K_CHAR 343 "CHAR" K_INTEGER 344 "INTEGER" K_BOOLEAN 345 "BOOLEAN"
%token K_DATE 346 "DATE" K_TIME 347 "TIME" K_DATETIME 348 "DATETIME" K_FLOAT 349 "FLOAT"
%token K_ESCAPE 350 "ESCAPE" K_NOW 351 "NOW" K_CREATE 352 "CREATE" K_TABLE 353 "TABLE"
%token K_SMALLINT 354 "SMALLINT" K_MONEY 355 "MONEY" K_AUTOINC 356 "AUTOINC"
%token K_PRIMARY 357 "PRIMARY" K_KEY 358 "KEY" K_BLOB 359 "BLOB" K_INDEX 360 "INDEX"
%token K_UNIQUE 361 "UNIQUE" K_DROP 362 "DROP" K_TRANSFORM 363 "TRANSFORM"
%token K_PIVOT 364 "PIVOT" K_MERGE 365 "MERGE" K_WITH 366 "WITH" K_IS 367 "IS"
%token K_NULL 368 "NULL" K_ALTER 369 "ALTER" K_COLUMN 370 "COLUMN" K_ADD 371 "ADD"
%token K_APPEND 372 "APPEND" K_CASE 373 "CASE" K_WHEN 374 "WHEN" K_THEN 375 "THEN"
%token K_ELSE 376 "ELSE" K_END 377 "END" K_PACK 378 "PACK" K_ZAP 379 "ZAP"
%token K_REINDEX 380 "REINDEX" K_RANGE 381 "RANGE" K_USING 382 "USING" K_FIELDS 383 "FIELDS"
%token K_TO 384 "TO"
/* Precedence levels of the sign and of NOT, never produced by the scanner. */
%token PREC_SIGN 400 PREC_NOT 401

/* Lowest first. NOT shares the level of IN and LIKE as the start of NOT IN and NOT LIKE;
   the prefix NOT binds tightest of all (PREC_NOT). */
%left "OR"
%left "AND"
%left "=" "<>" ">" "<" ">=" "<="
%precedence "BETWEEN" "IN" "LIKE" "NOT"
%left "+" "-"
%left "*" "/" "MOD" "DIV" "SHL" "SHR"
%precedence PREC_SIGN
%right "^"
%precedence PREC_NOT

%start statement

%%

statement
  : select_statement        { SetStatementKind(skSelect); }
  | transform_statement     { SetStatementKind(skSelect); }
  | merge_statement         { SetStatementKind(skMerge); }
  | update_statement        { SetStatementKind(skUpdate); }
  | delete_statement        { SetStatementKind(skDelete); }
  | insert_statement        { SetStatementKind(skInsert); }
  | create_table_statement  { SetStatementKind(skCreateTable); }
  | alter_table_statement   { SetStatementKind(skAlterTable); }
  | create_index_statement  { SetStatementKind(skCreateIndex); }
  | drop_table_statement    { SetStatementKind(skDropTable); }
  | drop_index_statement    { SetStatementKind(skDropIndex); }
  | pack_statement          { SetStatementKind(skPackTable); }
  | zap_statement           { SetStatementKind(skZapTable); }
  | reindex_statement       { SetStatementKind(skReindexTable); }
  ;

opt_semicolon
  : %empty
  | ";"
  ;

/* ---- SELECT ---- */

select_statement
  : select_clause from_clause opt_where opt_range opt_group opt_order opt_into opt_semicolon
  ;

select_clause
  : "SELECT" opt_select_distinct select_list
  ;

opt_select_distinct
  : %empty
  | "DISTINCT"  { CurrentAnalizer->IsDistinct = true; }
  ;

select_list
  : "*"      { SelectAll(); }
  | columns
  ;

columns
  : column
  | columns "," column
  ;

column
  : select_expr opt_alias
      { AddColumn(CurrentAnalizer->ColumnList, $1, $2); }
  | IDENT "." "*"
      { AddTableAllFields($1); }
  | "CAST" "(" select_expr "AS" cast_type ")" opt_alias
      { AddColumn(CurrentAnalizer->ColumnList, $3, $7); }
  ;

opt_alias
  : %empty      { $$.clear(); }
  | IDENT       { $$ = $1; }
  | "AS" IDENT  { $$ = $2; }
  ;

cast_type
  : "CHAR" "(" UINT ")"  { SetCast(tcChar, $3); }
  | "INTEGER"            { SetCast(tcInteger, {}); }
  | "BOOLEAN"            { SetCast(tcBoolean, {}); }
  | "DATE"               { SetCast(tcDate, {}); }
  | "TIME"               { SetCast(tcTime, {}); }
  | "DATETIME"           { SetCast(tcDateTime, {}); }
  | "FLOAT"              { SetCast(tcFloat, {}); }
  | "MONEY"              { SetCast(tcMoney, {}); }
  ;

from_clause
  : "FROM" table_list
  | "FROM" table_ref joins
  | "FROM" subquery opt_alias  { FromSubquery($3); }
  ;

table_list
  : table_ref
  | table_list "," table_ref
  ;

table_ref
  : IDENT opt_table_alias   { AddTable($1, $2); }
  | STRING opt_table_alias  { AddTable($1, $2); }
  ;

opt_table_alias
  : %empty  { $$.clear(); }
  | IDENT   { $$ = $1; }
  ;

joins
  : join
  | joins join
  ;

join
  : join_kind table_ref "ON" join_condition  { FinishJoin($4); }
  ;

join_kind
  : "JOIN"                  { FJoin.JoinAction = jkInner; }
  | "INNER" "JOIN"          { FJoin.JoinAction = jkInner; }
  | "LEFT" "INNER" "JOIN"   { FJoin.JoinAction = jkInner; }
  | "LEFT" "JOIN"           { FJoin.JoinAction = jkLeftOuter; }
  | "OUTER" "JOIN"          { FJoin.JoinAction = jkLeftOuter; }
  | "LEFT" "OUTER" "JOIN"   { FJoin.JoinAction = jkLeftOuter; }
  | "RIGHT" "INNER" "JOIN"  { FJoin.JoinAction = jkRightInner; }
  | "RIGHT" "JOIN"          { FJoin.JoinAction = jkRightInner; }
  | "RIGHT" "OUTER" "JOIN"  { FJoin.JoinAction = jkRightOuter; }
  | "FULL" "OUTER" "JOIN"   { FJoin.JoinAction = jkFullOuter; }
  ;

join_condition
  : join_left relop join_right            { $$ = JoinComparison($1, $2, $3); }
  | "(" join_condition ")"                { $$ = "(" + $2 + ")"; }
  | join_condition "AND" join_condition   { $$ = JoinConnective($1, $2, $3, jcAnd); }
  | join_condition "OR" join_condition    { $$ = JoinConnective($1, $2, $3, jcOr); }
  ;

join_left
  : IDENT "." IDENT  { $$ = JoinOperand(true, $1, $3); }
  | IDENT            { $$ = JoinOperand(true, {}, $1); }
  ;

join_right
  : IDENT "." IDENT  { $$ = JoinOperand(false, $1, $3); }
  | IDENT            { $$ = JoinOperand(false, {}, $1); }
  ;

relop
  : "="   { $$ = $1; }
  | "<>"  { $$ = $1; }
  | ">="  { $$ = $1; }
  | "<="  { $$ = $1; }
  | ">"   { $$ = $1; }
  | "<"   { $$ = $1; }
  ;

opt_where
  : %empty
  | "WHERE" where_expr  { CurrentAnalizer->WhereStr = $2; }
  ;

opt_range
  : %empty
  | "SET" "RANGE" "FOR" "FIELDS" range_fields "FROM" range_starts "TO" range_ends
    "USING" "INDEX" STRING
      { CurrentAnalizer->UserDefinedRange.UsingIndex = UnquoteSqlValue($12); }
  ;

range_fields
  : STRING
      { CurrentAnalizer->UserDefinedRange.ForFields.Add(UnquoteSqlValue($1)); }
  | range_fields "," STRING
      { CurrentAnalizer->UserDefinedRange.ForFields.Add(UnquoteSqlValue($3)); }
  ;

range_starts
  : range_value                   { CurrentAnalizer->UserDefinedRange.StartValues.Add($1); }
  | range_starts "," range_value  { CurrentAnalizer->UserDefinedRange.StartValues.Add($3); }
  ;

range_ends
  : range_value                 { CurrentAnalizer->UserDefinedRange.EndValues.Add($1); }
  | range_ends "," range_value  { CurrentAnalizer->UserDefinedRange.EndValues.Add($3); }
  ;

range_value
  : STRING     { $$ = UnquoteSqlValue($1); }
  | SINT       { $$ = $1; }
  | UINT       { $$ = $1; }
  | NUMERIC    { $$ = $1; }
  | parameter  { $$ = $1; }
  ;

opt_group
  : %empty
  | "GROUP" "BY" group_items opt_having
  ;

group_items
  : group_item                  { CurrentAnalizer->GroupByList.AddItem($1); }
  | group_items "," group_item  { CurrentAnalizer->GroupByList.AddItem($3); }
  ;

group_item
  : field_ref  { $$ = $1; }
  | UINT       { $$ = $1; }
  ;

opt_having
  : %empty
  | "HAVING" select_expr  { AddHavingColumn($2); }
  ;

opt_order
  : %empty
  | "ORDER" "BY" order_items
  ;

order_items
  : order_item
  | order_items "," order_item
  ;

order_item
  : group_item opt_direction  { CurrentAnalizer->OrderByList.AddItem($1, !$2.empty()); }
  ;

opt_direction
  : %empty  { $$.clear(); }
  | "ASC"   { $$.clear(); }
  | "DESC"  { $$ = "1"; }
  ;

opt_into
  : %empty
  | "INTO" IDENT "FOR" "APPEND"  { CurrentAnalizer->IntoTable = $2; }
  ;

subquery
  : "(" subquery_select opt_select_distinct select_list from_clause opt_where opt_range
    opt_group opt_order ")"
      { EndSubquery(); }
  ;

subquery_select
  : "SELECT"  { BeginSubquery(); }
  ;

/* ---- TRANSFORM and MERGE ---- */

transform_statement
  : "TRANSFORM" transform_items select_statement pivot opt_pivot_in opt_semicolon
  ;

transform_items
  : transform_item
  | transform_items "," transform_item
  ;

transform_item
  : select_expr
      { AddColumn(CurrentAnalizer->TransformColumnList, $1, {}); }
  | "CAST" "(" select_expr "AS" cast_type ")"
      { AddColumn(CurrentAnalizer->TransformColumnList, $3, {}); }
  ;

pivot
  : "PIVOT" select_expr  { SetPivot($2); }
  ;

opt_pivot_in
  : %empty
  | "IN" "(" in_constants ")"  { AddPivotConstants(); }
  | "IN" subquery              { CurrentAnalizer->PivotInSubquery = true; }
  ;

merge_statement
  : "MERGE" select_statement merge_with opt_select_distinct select_list from_clause opt_where
    opt_range opt_group opt_order opt_semicolon
  ;

merge_with
  : "WITH" "SELECT"  { BeginUnion(); }
  ;

/* ---- UPDATE, DELETE, INSERT ---- */

update_statement
  : "UPDATE" table_ref "SET" set_items opt_where opt_semicolon
  | "UPDATE" table_ref "SET" set_items "=" subquery opt_semicolon
  ;

set_items
  : set_item
  | set_items "," set_item
  ;

set_item
  : IDENT "=" where_expr  { AddUpdate($1, $3); }
  ;

delete_statement
  : "DELETE" "FROM" table_ref opt_where opt_semicolon
  ;

insert_statement
  : inserts opt_semicolon
  ;

inserts
  : insert
  | inserts insert
  ;

insert
  : insert_target opt_insert_fields "VALUES" insert_source
  ;

insert_target
  : "INSERT" "INTO" IDENT   { BeginInsert($3); }
  | "INSERT" "INTO" STRING  { BeginInsert($3); }
  ;

opt_insert_fields
  : %empty
  | "(" insert_fields ")"
  | "(" "*" ")"
  ;

insert_fields
  : IDENT                    { AddInsertField($1); }
  | insert_fields "," IDENT  { AddInsertField($3); }
  ;

insert_source
  : "(" insert_values ")"
  | subquery
  ;

insert_values
  : insert_value
  | insert_values "," insert_value
  ;

insert_value
  : "NULL"      { AddInsertValue(InsertNullText); }
  | where_expr  { AddInsertValue($1); }
  ;

/* ---- CREATE, ALTER, DROP, PACK, ZAP, REINDEX ---- */

create_table_statement
  : create_tables opt_semicolon
  ;

create_tables
  : create_table
  | create_tables create_table
  ;

create_table
  : create_table_name "(" field_defs opt_primary_key ")"
  ;

create_table_name
  : "CREATE" "TABLE" STRING  { BeginCreateTable($3); }
  ;

field_defs
  : field_def
  | field_defs "," field_def
  ;

field_def
  : IDENT field_type  { AddFieldDef($1); }
  ;

opt_primary_key
  : %empty
  | "PRIMARY" "KEY" "(" key_fields ")"
  ;

key_fields
  : IDENT                 { AddPrimaryKey($1); }
  | key_fields "," IDENT  { AddPrimaryKey($3); }
  ;

field_type
  : "CHAR" "(" UINT ")"               { SetFieldType(tcChar, $3); }
  | "INTEGER"                         { SetFieldType(tcInteger); }
  | "SMALLINT"                        { SetFieldType(tcSmallInt); }
  | "BOOLEAN"                         { SetFieldType(tcBoolean); }
  | "DATE"                            { SetFieldType(tcDate); }
  | "TIME"                            { SetFieldType(tcTime); }
  | "DATETIME"                        { SetFieldType(tcDateTime); }
  | "MONEY"                           { SetFieldType(tcMoney); }
  | "FLOAT"                           { SetFieldType(tcFloat); }
  | "FLOAT" "(" UINT ")"              { SetFieldType(tcFloat, $3); }
  | "FLOAT" "(" UINT "," UINT ")"     { SetFieldType(tcFloat, $3, $5); }
  | "AUTOINC"                         { SetFieldType(tcAutoInc); }
  | "BLOB" "(" UINT ")"               { SetBlobType($3); }
  ;

alter_table_statement
  : alter_tables opt_semicolon
  ;

alter_tables
  : alter_table
  | alter_tables alter_table
  ;

alter_table
  : alter_table_name alter_actions
  ;

alter_table_name
  : "ALTER" "TABLE" STRING  { BeginAlterTable($3); }
  ;

alter_actions
  : alter_action
  | alter_actions "," alter_action
  ;

alter_action
  : "ADD" opt_column IDENT field_type  { AddAlterAction($3, false); }
  | "DROP" opt_column IDENT            { AddAlterAction($3, true); }
  ;

opt_column
  : %empty
  | "COLUMN"
  ;

create_index_statement
  : "CREATE" opt_unique opt_index_order "INDEX" IDENT "ON" STRING "(" index_columns ")"
    opt_semicolon
      {
        Analizer->IndexName = $5;
        Analizer->IndexTable = UnquoteSqlValue($7);
      }
  ;

opt_unique
  : %empty
  | "UNIQUE"  { Analizer->IndexUnique = true; }
  ;

opt_index_order
  : %empty
  | "ASC"
  | "DESC"  { Analizer->IndexDescending = true; }
  ;

index_columns
  : IDENT                    { Analizer->IndexColumnList.Add($1); }
  | index_columns "," IDENT  { Analizer->IndexColumnList.Add($3); }
  ;

drop_table_statement
  : "DROP" "TABLE" STRING opt_semicolon  { Analizer->IndexTable = UnquoteSqlValue($3); }
  ;

drop_index_statement
  : "DROP" "INDEX" STRING IDENT opt_semicolon
      {
        Analizer->IndexTable = UnquoteSqlValue($3);
        Analizer->IndexName = $4;
      }
  ;

pack_statement
  : "PACK" "TABLE" table_list
  ;

zap_statement
  : "ZAP" "TABLE" table_list
  ;

reindex_statement
  : "REINDEX" "TABLE" table_list
  ;

/* ---- Select-list expressions (also HAVING, PIVOT, TRANSFORM items, CASE conditions) ---- */

select_expr
  : field_ref                           { $$ = $1; }
  | constant                            { $$ = $1; }
  | "NOW"                               { $$ = $1; }
  | function_call                       { $$ = $1; }
  | trim_call                           { $$ = $1; }
  | extract_call                        { $$ = $1; }
  | substring_call                      { $$ = $1; }
  | case_expr                           { $$ = $1; }
  | subquery                            { $$ = ColumnSubquery(); }
  | aggregate                           { $$ = $1; }
  | select_expr "+" select_expr         { $$ = $1 + " + " + $3; }
  | select_expr "-" select_expr         { $$ = $1 + " - " + $3; }
  | select_expr "*" select_expr         { $$ = $1 + " * " + $3; }
  | select_expr "/" select_expr         { $$ = $1 + " / " + $3; }
  | select_expr "^" select_expr         { $$ = $1 + " ^ " + $3; }
  | select_expr "MOD" select_expr       { $$ = $1 + " MOD " + $3; }
  | select_expr "DIV" select_expr       { $$ = $1 + " DIV " + $3; }
  | select_expr "SHL" select_expr       { $$ = $1 + " SHL " + $3; }
  | select_expr "SHR" select_expr       { $$ = $1 + " SHR " + $3; }
  | select_expr ">" select_expr         { $$ = $1 + " > " + $3; }
  | select_expr "<" select_expr         { $$ = $1 + " < " + $3; }
  | select_expr "<>" select_expr        { $$ = $1 + " <> " + $3; }
  | select_expr ">=" select_expr        { $$ = $1 + " >= " + $3; }
  | select_expr "<=" select_expr        { $$ = $1 + " <= " + $3; }
  | select_expr "=" select_expr         { $$ = $1 + " = " + $3; }
  | select_expr "AND" select_expr       { $$ = $1 + " AND " + $3; }
  | select_expr "OR" select_expr        { $$ = $1 + " OR " + $3; }
  | "-" select_expr %prec PREC_SIGN     { $$ = "-" + $2; }
  | "+" select_expr %prec PREC_SIGN     { $$ = "+" + $2; }
  | "(" select_expr ")"                 { $$ = "(" + $2 + ")"; }
  ;

function_call
  : IDENT "(" ")"              { $$ = $1 + "()"; }
  | IDENT "(" "*" ")"          { $$ = $1 + "(*)"; }
  | IDENT "(" select_args ")"  { $$ = $1 + "(" + $3 + ")"; }
  ;

select_args
  : select_expr                  { $$ = $1; }
  | select_args "," select_expr  { $$ = $1 + ", " + $3; }
  ;

aggregate
  : aggregate_kind "(" opt_distinct select_expr ")"
      { $$ = AddAggregate(static_cast<uint8_t>($1[0] - '0'), $4, !$3.empty()); }
  | "COUNT" "(" "*" ")"                    { $$ = AddAggregate(akCount, "0", false); }
  | "COUNT" "(" opt_distinct select_expr ")"  { $$ = AddAggregate(akCount, $4, !$3.empty()); }
  ;

aggregate_kind
  : "SUM"    { $$ = "0"; }
  | "AVG"    { $$ = "1"; }
  | "STDEV"  { $$ = "2"; }
  | "MIN"    { $$ = "3"; }
  | "MAX"    { $$ = "4"; }
  ;

opt_distinct
  : %empty      { $$.clear(); }
  | "DISTINCT"  { $$ = "1"; }
  ;

case_expr
  : "CASE" case_branches opt_case_else "END"  { $$ = $1 + $2 + $3 + " " + $4; }
  ;

case_branches
  : "WHEN" select_expr "THEN" case_value
      { $$ = " " + $1 + " " + $2 + " " + $3 + " " + $4; }
  | case_branches "WHEN" select_expr "THEN" case_value
      { $$ = $1 + " " + $2 + " " + $3 + " " + $4 + " " + $5; }
  ;

opt_case_else
  : %empty             { $$.clear(); }
  | "ELSE" case_value  { $$ = " " + $1 + " " + $2; }
  ;

case_value
  : UINT     { $$ = $1; }
  | SINT     { $$ = $1; }
  | NUMERIC  { $$ = $1; }
  | STRING   { $$ = $1; }
  | "TRUE"   { $$ = $1; }
  | "FALSE"  { $$ = $1; }
  ;

/* ---- Where expressions (WHERE, SET and VALUES items, TRIM, EXTRACT, SUBSTRING operands) ---- */

where_expr
  : field_ref                       { $$ = $1; }
  | constant                        { $$ = $1; }
  | "NOW"                           { $$ = $1; }
  | trim_call                       { $$ = $1; }
  | extract_call                    { $$ = $1; }
  | substring_call                  { $$ = $1; }
  | null_test                       { $$ = $1; }
  | IDENT "(" ")"                   { $$ = $1 + "()"; }
  | IDENT "(" where_args ")"        { $$ = $1 + "(" + $3 + ")"; }
  | "LEFT" "(" where_args ")"       { $$ = $1 + "(" + $3 + ")"; }
  | "RIGHT" "(" where_args ")"      { $$ = $1 + "(" + $3 + ")"; }
  | where_expr "BETWEEN" field_ref "AND" field_ref  { $$ = Between($1, $3, $5, false); }
  | where_expr "BETWEEN" constant "AND" constant    { $$ = Between($1, $3, $5, true); }
  | where_expr "IN" "(" in_constants ")"            { $$ = InConstants($1, false); }
  | where_expr "NOT" "IN" "(" in_constants ")"      { $$ = InConstants($1, true); }
  | where_expr "IN" subquery_ref                    { $$ = $1 + " = " + $3; }
  | where_expr "NOT" "IN" subquery_ref              { $$ = $1 + " <> " + $4; }
  | where_expr "LIKE" constant opt_escape           { $$ = Like($1, $3, $4, false); }
  | where_expr "NOT" "LIKE" constant opt_escape     { $$ = Like($1, $4, $5, true); }
  | where_expr "+" where_expr       { $$ = $1 + " + " + $3; }
  | where_expr "-" where_expr       { $$ = $1 + " - " + $3; }
  | where_expr "*" where_expr       { $$ = $1 + " * " + $3; }
  | where_expr "/" where_expr       { $$ = $1 + " / " + $3; }
  | where_expr "^" where_expr       { $$ = $1 + " ^ " + $3; }
  | where_expr "MOD" where_expr     { $$ = $1 + " MOD " + $3; }
  | where_expr "DIV" where_expr     { $$ = $1 + " DIV " + $3; }
  | where_expr "SHL" where_expr     { $$ = $1 + " SHL " + $3; }
  | where_expr "SHR" where_expr     { $$ = $1 + " SHR " + $3; }
  | where_expr ">" where_expr       { $$ = Comparison($1, " > ", $3, roGreater); }
  | where_expr "<" where_expr       { $$ = Comparison($1, " < ", $3, roLess); }
  | where_expr "<>" where_expr      { $$ = Comparison($1, " <> ", $3, roNotEqual); }
  | where_expr ">=" where_expr      { $$ = Comparison($1, " >= ", $3, roGreaterEqual); }
  | where_expr "<=" where_expr      { $$ = Comparison($1, " <= ", $3, roLessEqual); }
  | where_expr "=" where_expr       { $$ = Comparison($1, " = ", $3, roEqual); }
  | where_expr "AND" where_expr     { $$ = $1 + " AND " + $3; }
  | where_expr "OR" where_expr      { $$ = $1 + " OR " + $3; }
  | "-" where_expr %prec PREC_SIGN  { $$ = "-" + $2; }
  | "+" where_expr %prec PREC_SIGN  { $$ = "+" + $2; }
  | "NOT" where_expr %prec PREC_NOT { $$ = " NOT " + $2; }
  | "(" where_expr ")"              { $$ = "(" + $2 + ")"; }
  | subquery_ref                    { $$ = $1; }
  ;

where_args
  : where_expr                 { $$ = $1; }
  | where_args "," where_expr  { $$ = $1 + ", " + $3; }
  ;

in_constants
  : constant                   { FInConstants.push_back($1); }
  | in_constants "," constant  { FInConstants.push_back($3); }
  ;

opt_escape
  : %empty           { $$ = "''"; }
  | "ESCAPE" STRING  { $$ = $2; }
  ;

null_test
  : field_ref "IS" "NULL"        { $$ = "ISNULL(" + $1 + ",TRUE)"; }
  | field_ref "IS" "NOT" "NULL"  { $$ = "ISNULL(" + $1 + ",FALSE)"; }
  ;

subquery_ref
  : subquery        { $$ = SubqueryRef(sqkAny); }
  | "ANY" subquery  { $$ = SubqueryRef(sqkAny); }
  | "ALL" subquery  { $$ = SubqueryRef(sqkAll); }
  ;

/* ---- Shared operands ---- */

trim_call
  : "TRIM" "(" trim_side STRING "FROM" where_expr ")"
      { $$ = "SQLTRIM(" + $4 + ", " + $6 + ", " + $3 + ")"; }
  ;

trim_side
  : "LEADING"   { $$ = "0"; }
  | "TRAILING"  { $$ = "1"; }
  | "BOTH"      { $$ = "2"; }
  ;

extract_call
  : "EXTRACT" "(" extract_part "FROM" where_expr ")"  { $$ = $3 + "(" + $5 + ")"; }
  ;

extract_part
  : "YEAR"    { $$ = "YEAR"; }
  | "MONTH"   { $$ = "MONTH"; }
  | "DAY"     { $$ = "DAY"; }
  | "HOUR"    { $$ = "HOUR"; }
  | "MINUTE"  { $$ = "MIN"; }
  | "SECOND"  { $$ = "SEC"; }
  ;

substring_call
  : "SUBSTRING" "(" where_expr "FROM" UINT ")"
      { $$ = "COPY(" + $3 + "," + $5 + ",LENGTH(" + $3 + "))"; }
  | "SUBSTRING" "(" where_expr "FROM" UINT "FOR" UINT ")"
      { $$ = "COPY(" + $3 + "," + $5 + "," + $7 + ")"; }
  ;

field_ref
  : IDENT              { $$ = FieldRef($1); }
  | IDENT "." IDENT    { $$ = FieldRef($1 + "." + $3); }
  ;

constant
  : UINT       { $$ = $1; }
  | SINT       { $$ = $1; }
  | NUMERIC    { $$ = $1; }
  | STRING     { $$ = $1; }
  | "TRUE"     { $$ = "DummyBoolean(True)"; }
  | "FALSE"    { $$ = "DummyBoolean(False)"; }
  | parameter  { $$ = $1; }
  ;

parameter
  : ":" IDENT  { $$ = ParameterText($2); }
  ;

%%
