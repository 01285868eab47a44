// The other statement kinds: UPDATE, DELETE, INSERT (also scripts), CREATE and ALTER TABLE
// (also scripts) with their semantic checks, CREATE and DROP INDEX, DROP TABLE, PACK, ZAP,
// REINDEX, TRANSFORM and MERGE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SqlGrammarSupport.h"

namespace {

using namespace sql_test;

// Checks that each statement kind other than a plain query parses into the expected statement
// model. It covers the kind code, the table, column, insert and table-definition lists the parser
// fills, the where-optimisation entries and subqueries it records, and the result and message for
// inputs the grammar refuses. Each test drives the parser through Parse or through Ok, which adds
// a failure showing the SQL and the parser's error text whenever the result is not zero. Scripts
// of several INSERT, CREATE TABLE or ALTER TABLE statements are checked to land in the lists of
// one statement.
TParsed Ok(const std::string& sql, TTestQuery* query = nullptr) {
  TParsed p = Parse(sql, query);
  EXPECT_EQ(p.Result, 0) << sql << "\n" << p.ErrorText;
  return p;
}

// Pairs each leading keyword with the kind number the parser stores. TRANSFORM shares kind 0 with
// a plain SELECT, so a crosstab is told apart only by its other fields.
TEST(SqlStatements, Kinds) {
  struct Case {
    const char* Sql;
    int Kind;
  };
  const std::vector<Case> cases = {
      {"SELECT a FROM t", 0},
      {"TRANSFORM SUM(a) SELECT b FROM t GROUP BY b PIVOT c", 0},
      {"MERGE SELECT a FROM t WITH SELECT a FROM u", 4},
      {"UPDATE t SET a = 1", 1},
      {"DELETE FROM t", 2},
      {"INSERT INTO t VALUES (1)", 3},
      {"CREATE TABLE 't' (a INTEGER)", 5},
      {"ALTER TABLE 't' ADD a INTEGER", 6},
      {"CREATE INDEX i ON 't' (a)", 7},
      {"DROP TABLE 't'", 8},
      {"DROP INDEX 't' i", 9},
      {"PACK TABLE t", 10},
      {"ZAP TABLE t", 11},
      {"REINDEX TABLE t", 12},
  };
  // Ok also fails the test on a parse error, so a refused statement shows up with its text rather
  // than only as a wrong kind.
  for (const Case& c : cases) EXPECT_EQ(Ok(c.Sql).S().Statement, c.Kind) << c.Sql;
}

// Covers an aliased target, a bracketed column name, a SET value built with ||, arithmetic on the
// target column itself and a WHERE on a constant.
TEST(SqlStatements, Update) {
  TTestQuery query;
  // Passing the query makes the parser report each table name it meets, and TableNames is read
  // back at the end.
  TParsed p = Ok(
      "update Dania D set Przepis = 'a' || b, [Opis x] = -1, n = n + 1 where DanieID = 7;", &query);
  const TSqlStatement& s = p.S();
  ASSERT_EQ(s.TableList.Count(), 1);
  EXPECT_EQ(s.TableList.Items(0)->TableName, "Dania");
  EXPECT_EQ(s.TableList.Items(0)->Alias, "D");
  ASSERT_EQ(s.UpdateColumnList.Count(), 3);
  EXPECT_EQ(s.UpdateColumnList.Items(0)->ColName, "Przepis");
  // The || concatenation is stored with + as its operator.
  EXPECT_EQ(s.UpdateColumnList.Items(0)->ColExpr, "'a' + " + F("b"));
  EXPECT_EQ(s.UpdateColumnList.Items(1)->ColName, "[Opis x]");
  EXPECT_EQ(s.UpdateColumnList.Items(1)->ColExpr, "-1");
  EXPECT_EQ(s.UpdateColumnList.Items(2)->ColExpr, M("{n} + 1"));
  EXPECT_EQ(s.WhereStr, M("{DanieID} = 7"));
  // The WHERE comparison with the constant 7 yields a single where-optimisation entry.
  EXPECT_EQ(WhereEntries(s), M("{DanieID};7;7;0"));
  EXPECT_EQ(Join(query.TableNames), "Dania");

  // SET values: no where-optimisation entries; their "=" still counts as an equality.
  TParsed values = Ok("UPDATE t SET a = (b = c), d = e > 1 AND f");
  EXPECT_EQ(WhereEntries(values.S()), "");
  EXPECT_EQ(values.S().UpdateColumnList.Items(0)->ColExpr, M("({b} = {c})"));
  EXPECT_EQ(values.S().UpdateColumnList.Items(1)->ColExpr, M("{e} > 1 AND {f}"));
  // Only the b = c equality inside the first value adds a left join candidate. The comparison e >
  // 1 is not an equality and adds none.
  EXPECT_EQ(Join(values.S().LJoinCandidateList), M("{b}"));

  // The subquery form takes the subquery after the assignments.
  TParsed sub = Ok("UPDATE t SET a = 1, b = 2 = (SELECT x, y FROM u)");
  EXPECT_EQ(sub.S().UpdateColumnList.Count(), 2);
  ASSERT_EQ(sub.S().SubqueryList.Count(), 1);
  // Both columns of the subquery's select list are kept, and no subquery kind is recorded for this
  // form.
  EXPECT_EQ(sub.Sub(0).ColumnList.Count(), 2);
  EXPECT_EQ(sub.S().SubqueryKindList.size(), 0u);

  // Refused forms: a chained assignment without parentheses, a missing SET, a qualified target
  // column, a missing table, two target tables and an assignment without a value.
  for (const char* bad : {"UPDATE t SET a = b = c", "UPDATE t a = 1", "UPDATE t SET t.a = 1",
                          "UPDATE SET a = 1", "UPDATE t, u SET a = 1", "UPDATE t SET a"})
    EXPECT_EQ(Parse(bad).Result, 1) << bad;
}

TEST(SqlStatements, Delete) {
  TParsed p = Ok("delete from SkladDania where DanieID = 3 and ProduktID in (1, 2)");
  EXPECT_EQ(p.S().TableList.Items(0)->TableName, "SkladDania");
  // IN with a list is rewritten as a parenthesised OR of equalities, one per listed value.
  EXPECT_EQ(p.S().WhereStr, M("{DanieID} = 3 AND ( ({ProduktID} = 1) OR ({ProduktID} = 2) )"));
  // A quoted token is taken as a file path. Its alias becomes the file name without folder and
  // extension.
  TParsed all = Ok("DELETE FROM 'c:\\x\\Temp.db'");
  EXPECT_TRUE(all.S().TableList.Items(0)->IsFullPath);
  EXPECT_EQ(all.S().TableList.Items(0)->Alias, "Temp");
  EXPECT_EQ(all.S().WhereStr, "");
  // DELETE needs FROM, exactly one table and no column list.
  for (const char* bad : {"DELETE t", "DELETE FROM", "DELETE FROM t, u", "DELETE * FROM t"})
    EXPECT_EQ(Parse(bad).Result, 1) << bad;
}

TEST(SqlStatements, InsertAndScriptsOfInserts) {
  TTestQuery query;
  // Four INSERT statements separated only by whitespace form one script and fill four entries of
  // InsertList in one statement.
  TParsed p =
      Ok("insert into Temp (ProduktID, OpisProduktu, IloscProd) values (5, 'Mleko', -12.35) "
         "INSERT INTO 'c:\\db\\x.db' VALUES (NULL, a + 1, :p, #1/2/2003#) "
         "insert into t (*) values ((SELECT MAX(a) FROM u)) "
         "INSERT INTO t VALUES (SELECT a, b FROM u WHERE c = 1);",
         &query);
  const TSqlStatement& s = p.S();
  ASSERT_EQ(s.InsertList.Count(), 4);
  const TInsertItem* first = s.InsertList.Items(0);
  EXPECT_EQ(first->TableName, "Temp");
  EXPECT_FALSE(first->IsFullPath);
  EXPECT_EQ(Join(first->FieldNames), "ProduktID|OpisProduktu|IloscProd");
  EXPECT_EQ(Join(first->ExprList), "5|'Mleko'|-12.35");
  const TInsertItem* second = s.InsertList.Items(1);
  EXPECT_EQ(second->TableName, "c:\\db\\x.db");
  EXPECT_TRUE(second->IsFullPath);
  EXPECT_EQ(second->FieldNames.Count(), 0);
  // The parameter :p leaves an empty expression in the list while its name goes to Params. The
  // date literal is stored as a number.
  EXPECT_EQ(Join(second->ExprList), M("NULL|{a} + 1||37623"));
  const TInsertItem* third = s.InsertList.Items(2);
  EXPECT_EQ(third->FieldNames.Count(), 0) << "(*) is every field";
  // A scalar subquery used as a value is replaced in the expression by a placeholder naming its
  // position in SubqueryList.
  EXPECT_EQ(Join(third->ExprList), "(subquery 0)");
  // The VALUES (SELECT ...) form keeps no expressions. Its rows come from the second subquery,
  // whose WHERE entries are recorded on that subquery and not on the outer statement.
  EXPECT_EQ(s.InsertList.Items(3)->ExprList.Count(), 0);
  ASSERT_EQ(s.SubqueryList.Count(), 2);
  // Of the two subqueries, only one adds a subquery kind.
  EXPECT_EQ(s.SubqueryKindList.size(), 1u);
  EXPECT_EQ(p.Sub(1).ColumnList.Count(), 2);
  EXPECT_EQ(WhereEntries(p.Sub(1)), M("{c};1;1;0"));
  EXPECT_EQ(WhereEntries(s), "");
  EXPECT_EQ(Join(s.Params), "p");
  // Table names are reported as written, so the path keeps its quotes. The name u is reported from
  // inside the subqueries.
  EXPECT_EQ(Join(query.TableNames), "Temp|'c:\\db\\x.db'|t|u");

  // Refused: scripts joined by a semicolon, a missing INTO or VALUES, an empty or unparenthesised
  // value list, a qualified field name, two statement kinds in one script, and arithmetic on NULL.
  for (const char* bad :
       {"INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)", "INSERT t VALUES (1)",
        "INSERT INTO t (a, b)", "INSERT INTO t VALUES ()", "INSERT INTO t VALUES 1",
        "INSERT INTO t (a.b) VALUES (1)", "INSERT INTO t VALUES (1) DELETE FROM t",
        "INSERT INTO t VALUES (NULL + 1)"})
    EXPECT_EQ(Parse(bad).Result, 1) << bad;
}

// Renders each field as name, type, size, precision, scale and blob type joined by colons, with
// :drop added for a field marked to be dropped, so one string compares a whole field list.
std::string Fields(const TCreateTableItem& table) {
  std::vector<std::string> out;
  for (int i = 0; i < table.Fields.Count(); ++i) {
    const TCreateField* f = table.Fields.Items(i);
    out.push_back(f->FieldName + ":" + std::to_string(f->FieldType) + ":" +
                  std::to_string(f->Size) + ":" + std::to_string(f->Precision) + ":" +
                  std::to_string(f->Scale) + ":" + std::to_string(f->BlobType) +
                  (f->MustDrop ? ":drop" : ""));
  }
  return Join(out);
}

TEST(SqlStatements, CreateTableFieldTypes) {
  struct Case {
    const char* Type;
    const char* Field;  // type:size:precision:scale:blob
  };
  // Each type fills only the size, precision, scale or blob slot it takes. The last case shows an
  // oversized CHAR length clamped to the largest int32 value.
  const std::vector<Case> cases = {
      {"CHAR(255)", "343:255:0:0:0"},
      {"INTEGER", "344:0:0:0:0"},
      {"SMALLINT", "354:0:0:0:0"},
      {"BOOLEAN", "345:0:0:0:0"},
      {"DATE", "346:0:0:0:0"},
      {"TIME", "347:0:0:0:0"},
      {"DATETIME", "348:0:0:0:0"},
      {"MONEY", "355:0:0:0:0"},
      {"FLOAT", "349:0:0:0:0"},
      {"FLOAT(10)", "349:0:10:0:0"},
      {"NUMERIC(10, 2)", "349:0:10:2:0"},
      {"AUTOINC", "356:0:0:0:0"},
      {"BLOB(1)", "359:0:0:0:1"},
      {"BLOB(5)", "359:0:0:0:5"},
      {"char(99999999999)", "343:2147483647:0:0:0"},
  };
  for (const Case& c : cases) {
    // A second plain field after the field under test checks that parsing resumes correctly after
    // the type's parentheses.
    TParsed p = Ok(std::string("CREATE TABLE 'T' (x ") + c.Type + ", y INTEGER)");
    ASSERT_EQ(p.S().CreateTableList.Count(), 1) << c.Type;
    EXPECT_EQ(Fields(*p.S().CreateTableList.Items(0)),
              std::string("x:") + c.Field + "|y:344:0:0:0:0")
        << c.Type;
  }
  // Refused: types without their required length, empty or extra arguments, VARCHAR, a length on
  // INTEGER, and negative or fractional lengths.
  for (const char* bad : {"CHAR", "CHAR()", "FLOAT(1,2,3)", "BLOB", "VARCHAR(10)", "INTEGER(4)",
                          "CHAR(-1)", "CHAR(1.5)"})
    EXPECT_EQ(Parse(std::string("CREATE TABLE 'T' (x ") + bad + ")").Result, 1) << bad;
}

TEST(SqlStatements, CreateTableScriptsAndChecks) {
  // Two CREATE TABLE statements form one script. The primary key names its field in another case
  // than the definition, and the key is kept as written.
  TParsed p =
      Ok("CREATE TABLE \"Dania\" (DanieID INTEGER, OpisDania CHAR(255), Przepis BLOB(1) "
         "PRIMARY KEY (danieid)) "
         "CREATE TABLE 'c:\\x\\Temp.db' (ProduktID INTEGER, IloscProd FLOAT);");
  ASSERT_EQ(p.S().CreateTableList.Count(), 2);
  const TCreateTableItem* dania = p.S().CreateTableList.Items(0);
  EXPECT_EQ(dania->TableName, "Dania");
  EXPECT_EQ(Fields(*dania), "DanieID:344:0:0:0:0|OpisDania:343:255:0:0:0|Przepis:359:0:0:0:1");
  EXPECT_EQ(Join(dania->PrimaryKey), "danieid");
  EXPECT_EQ(p.S().CreateTableList.Items(1)->TableName, "c:\\x\\Temp.db");
  // The second table declares no primary key, so its list stays empty.
  EXPECT_EQ(p.S().CreateTableList.Items(1)->PrimaryKey.Count(), 0);
  EXPECT_EQ(p.S().Statement, skCreateTable);

  struct Bad {
    const char* Sql;
    const char* Message;
  };
  // Semantic checks fail with their own message, while grammar failures report a plain syntax
  // error: an unquoted table name, a comma before PRIMARY KEY, an empty field list and a semicolon
  // between statements.
  const std::vector<Bad> bad = {
      {"CREATE TABLE 't' (a INTEGER, A CHAR(2))", "Duplicate field name"},
      {"CREATE TABLE 't' (a INTEGER, b BLOB(6))", "BLOB FIELD: wrong type (1-5)"},
      {"CREATE TABLE 't' (a BLOB(0))", "BLOB FIELD: wrong type (1-5)"},
      {"CREATE TABLE 't' (a INTEGER PRIMARY KEY (b))", "PRIMARY KEY: field not found"},
      {"CREATE TABLE 't' (a INTEGER) CREATE TABLE 'u' (a INTEGER, a INTEGER)",
       "Duplicate field name"},
      {"CREATE TABLE t (a INTEGER)", "syntax error"},
      {"CREATE TABLE 't' (a INTEGER, PRIMARY KEY (a))", "syntax error"},
      {"CREATE TABLE 't' ()", "syntax error"},
      {"CREATE TABLE 't' (a INTEGER); CREATE TABLE 'u' (b INTEGER)", "syntax error"},
  };
  // Duplicate names are found regardless of case, and the check runs within each table of a script
  // separately.
  for (const Bad& b : bad) {
    TParsed q = Parse(b.Sql);
    EXPECT_EQ(q.Result, 1) << b.Sql;
    EXPECT_EQ(q.Message, b.Message) << b.Sql;
  }
  // Two tables of one script may have fields of the same name.
  EXPECT_EQ(Parse("CREATE TABLE 't' (a INTEGER) CREATE TABLE 'u' (a INTEGER)").Result, 0);
}

TEST(SqlStatements, AlterTable) {
  TParsed p =
      Ok("ALTER TABLE 'Dania' ADD COLUMN Uwagi CHAR(40), DROP Przepis, ADD Cena MONEY, "
         "DROP COLUMN Stare "
         "ALTER TABLE \"Temp\" DROP x, ADD x INTEGER;");
  ASSERT_EQ(p.S().AlterTableList.Count(), 2);
  EXPECT_EQ(p.S().AlterTableList.Items(0)->TableName, "Dania");
  // Dropped fields carry no type and the drop mark, and keep their place among the added fields.
  EXPECT_EQ(Fields(*p.S().AlterTableList.Items(0)),
            "Uwagi:343:40:0:0:0|Przepis:0:0:0:0:0:drop|Cena:355:0:0:0:0|Stare:0:0:0:0:0:drop");
  EXPECT_EQ(p.S().AlterTableList.Items(1)->TableName, "Temp");
  // A name may be dropped and added in one statement. Only two adds or two drops of one name are
  // refused, with case ignored.
  EXPECT_EQ(Fields(*p.S().AlterTableList.Items(1)), "x:0:0:0:0:0:drop|x:344:0:0:0:0");
  // ALTER TABLE fills AlterTableList and leaves CreateTableList empty.
  EXPECT_EQ(p.S().CreateTableList.Count(), 0);

  for (const char* dup :
       {"ALTER TABLE 't' ADD a INTEGER, ADD A DATE", "ALTER TABLE 't' DROP a, DROP COLUMN a"}) {
    TParsed q = Parse(dup);
    EXPECT_EQ(q.Result, 1) << dup;
    EXPECT_EQ(q.Message, "Duplicate field name") << dup;
  }
  EXPECT_EQ(Parse("ALTER TABLE 't' ADD a BLOB(9)").Message, "BLOB FIELD: wrong type (1-5)");
  // Refused: an unquoted table, ADD without a type, DROP with a type, and no action at all.
  for (const char* bad : {"ALTER TABLE t ADD a INTEGER", "ALTER TABLE 't' ADD a",
                          "ALTER TABLE 't' DROP a INTEGER", "ALTER TABLE 't'"})
    EXPECT_EQ(Parse(bad).Result, 1) << bad;
}

TEST(SqlStatements, IndexesDropsAndMaintenance) {
  struct Case {
    const char* Sql;
    bool Unique, Descending;
    const char* Name;
    const char* Table;
    const char* Columns;
  };
  // DESC after UNIQUE sets both flags. ASC is accepted and leaves Descending false.
  const std::vector<Case> cases = {
      {"CREATE INDEX Dania_OpisIdx ON 'Dania' (OpisDania)", false, false, "Dania_OpisIdx", "Dania",
       "OpisDania"},
      {"create unique desc index i on \"c:\\t.db\" (a, [b c]);", true, true, "i", "c:\\t.db",
       "a|[b c]"},
      {"CREATE ASC INDEX i ON 't' (a)", false, false, "i", "t", "a"},
      {"CREATE UNIQUE INDEX i ON 't' (a)", true, false, "i", "t", "a"},
  };
  for (const Case& c : cases) {
    TParsed p = Ok(c.Sql);
    EXPECT_EQ(p.S().IndexUnique, c.Unique) << c.Sql;
    EXPECT_EQ(p.S().IndexDescending, c.Descending) << c.Sql;
    EXPECT_EQ(p.S().IndexName, c.Name) << c.Sql;
    EXPECT_EQ(p.S().IndexTable, c.Table) << c.Sql;
    EXPECT_EQ(Join(p.S().IndexColumnList), c.Columns) << c.Sql;
  }
  // DROP TABLE and DROP INDEX store their table in IndexTable, and DROP INDEX names the index
  // after the table.
  TParsed dropTable = Ok("DROP TABLE 'Temp';");
  EXPECT_EQ(dropTable.S().IndexTable, "Temp");
  TParsed dropIndex = Ok("drop index \"Dania\" Dania_OpisIdx");
  EXPECT_EQ(dropIndex.S().IndexTable, "Dania");
  EXPECT_EQ(dropIndex.S().IndexName, "Dania_OpisIdx");

  TTestQuery query;
  // PACK takes a list of tables, each optionally aliased, and reports each name to the query.
  TParsed pack = Ok("PACK TABLE Dania, 'c:\\x\\Temp.db' T", &query);
  ASSERT_EQ(pack.S().TableList.Count(), 2);
  EXPECT_EQ(pack.S().TableList.Items(1)->Alias, "T");
  EXPECT_EQ(Join(query.TableNames), "Dania|'c:\\x\\Temp.db'");
  EXPECT_EQ(Ok("ZAP TABLE a, b, c").S().TableList.Count(), 3);
  EXPECT_EQ(Ok("REINDEX TABLE a").S().TableList.Count(), 1);

  // Refused: an unquoted table in CREATE INDEX, DESC before UNIQUE, an unquoted DROP TABLE name,
  // DROP INDEX without an index name or in the ON form, PACK without TABLE, a semicolon after
  // PACK, ZAP with no table and an empty index column list.
  for (const char* bad : {"CREATE INDEX i ON t (a)", "CREATE DESC UNIQUE INDEX i ON 't' (a)",
                          "DROP TABLE t", "DROP INDEX 't'", "DROP INDEX i ON 't'", "PACK t",
                          "PACK TABLE t;", "ZAP TABLE", "CREATE INDEX i ON 't' ()"})
    EXPECT_EQ(Parse(bad).Result, 1) << bad;
}

TEST(SqlStatements, Transform) {
  TParsed p =
      Ok("TRANSFORM SUM(Ilosc), CAST(COUNT(*) AS INTEGER) "
         "SELECT Produkt, Danie FROM SkladDania GROUP BY Produkt, Danie ORDER BY Produkt "
         "PIVOT Miesiac IN ('sty', \"lut\", 3, 'it''s');");
  const TSqlStatement& s = p.S();
  EXPECT_EQ(s.Statement, skSelect);
  ASSERT_EQ(s.TransformColumnList.Count(), 2);
  // The transform aggregate is replaced by a placeholder in the column expression and gets a
  // caption built from the aggregate's name and its argument.
  EXPECT_EQ(s.TransformColumnList.Items(0)->ColumnExpr, "{Aggregate 0}");
  EXPECT_EQ(s.TransformColumnList.Items(0)->AsAlias, "SUM OF Ilosc");
  EXPECT_EQ(s.TransformColumnList.Items(1)->CastType, tcInteger);
  EXPECT_EQ(s.TransformColumnList.Items(1)->AggregateList.Items(0)->Aggregate, akCount);
  // Items of the transform list point back to that list as their owner.
  EXPECT_EQ(s.TransformColumnList.Items(1)->Owner, &s.TransformColumnList);
  ASSERT_EQ(s.ColumnList.Count(), 2);
  // The SELECT columns are plain here, so they hold no aggregates of their own.
  EXPECT_EQ(s.ColumnList.Items(0)->AggregateList.Count(), 0);
  EXPECT_EQ(s.GroupByList.Count(), 2);
  EXPECT_EQ(s.PivotStr, F("Miesiac"));
  // PIVOT IN values lose their single or double quotes, and a doubled quote becomes one.
  EXPECT_EQ(Join(s.PivotInList), "sty|lut|3|it's");
  EXPECT_FALSE(s.PivotInSubquery);

  TParsed sub =
      Ok("TRANSFORM MAX(a) SELECT b FROM t WHERE c = 1 GROUP BY b PIVOT EXTRACT(YEAR FROM d) "
         "IN (SELECT y FROM u)");
  // EXTRACT(YEAR FROM d) is stored as a YEAR function call.
  EXPECT_EQ(sub.S().PivotStr, "YEAR(" + F("d") + ")");
  EXPECT_TRUE(sub.S().PivotInSubquery);
  ASSERT_EQ(sub.S().SubqueryList.Count(), 1);
  EXPECT_EQ(WhereEntries(sub.S()), "") << "PIVOT follows... GROUP clears the flag first";

  TParsed plain = Ok("TRANSFORM SUM(a) SELECT b FROM t WHERE c = 1 PIVOT d");
  EXPECT_EQ(WhereEntries(plain.S()), "") << "the comparison is reduced after PIVOT";
  EXPECT_EQ(plain.S().PivotInList.Count(), 0);

  // Refused: TRANSFORM without aggregates, without PIVOT, with an alias on a transform column, and
  // with a field rather than a constant in the PIVOT IN list.
  for (const char* bad : {"TRANSFORM SELECT b FROM t PIVOT c", "TRANSFORM SUM(a) SELECT b FROM t",
                          "TRANSFORM SUM(a) AS x SELECT b FROM t PIVOT c",
                          "TRANSFORM SUM(a) SELECT b FROM t PIVOT c IN (d)"})
    EXPECT_EQ(Parse(bad).Result, 1) << bad;
}

TEST(SqlStatements, Merge) {
  TParsed p =
      Ok("MERGE SELECT a, b FROM t WHERE a = 1 "
         "WITH SELECT DISTINCT c, (SELECT x FROM v) FROM u JOIN w ON u.k = w.k WHERE c > 2 "
         "GROUP BY c ORDER BY c DESC;");
  const TSqlStatement& s = p.S();
  EXPECT_EQ(s.Statement, skMerge);
  EXPECT_EQ(s.ColumnList.Count(), 2);
  EXPECT_EQ(s.WhereStr, M("{a} = 1"));
  EXPECT_EQ(WhereEntries(s), M("{a};1;1;0"));
  ASSERT_NE(s.UnionAnalizer, nullptr);
  const TSqlStatement& u = *s.UnionAnalizer;
  // The WITH part is created as the same class as the main statement.
  EXPECT_NE(dynamic_cast<const TTestAnalizer*>(&u), nullptr);
  EXPECT_EQ(u.ParentAnalizer, nullptr);
  EXPECT_TRUE(u.IsDistinct);
  EXPECT_FALSE(s.IsDistinct);
  ASSERT_EQ(u.ColumnList.Count(), 2);
  EXPECT_EQ(u.ColumnList.Items(1)->SubqueryList.Count(), 1);
  EXPECT_EQ(u.ColumnList.Items(1)->SubqueryList.Items(0)->ParentAnalizer, &u);
  EXPECT_EQ(u.JoinList.Count(), 1);
  EXPECT_EQ(u.WhereStr, M("{c} > 2"));
  EXPECT_EQ(u.GroupByList.Count(), 1);
  EXPECT_TRUE(u.OrderByList.Items(0)->Desc);
  // FROM u JOIN w gives the WITH part two tables, while the main part keeps only t.
  EXPECT_EQ(u.TableList.Count(), 2);
  EXPECT_EQ(s.TableList.Count(), 1);

  // Refused: MERGE without WITH, a WITH part lacking SELECT, an INTO clause on the WITH part, and
  // WITH after a plain SELECT.
  for (const char* bad : {"MERGE SELECT a FROM t", "MERGE SELECT a FROM t WITH b FROM u",
                          "MERGE SELECT a FROM t WITH SELECT a FROM u INTO x FOR APPEND",
                          "SELECT a FROM t WITH SELECT a FROM u"})
    EXPECT_EQ(Parse(bad).Result, 1) << bad;
}

}  // namespace
