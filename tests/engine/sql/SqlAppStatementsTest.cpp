// Every statement the menu composer runs, formatted as the application formats it, parsed
// into the model that the analyser and the engine's SQL component work from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SqlGrammarSupport.h"
#include "platform/Format.h"

namespace {

using namespace sql_test;

// Parses and expects success, printing the statement and the parser's error text when it fails.
TParsed Ok(const std::string& sql, TTestQuery* query = nullptr) {
  TParsed p = Parse(sql, query);
  EXPECT_EQ(p.Result, 0) << sql << "\n" << p.ErrorText;
  return p;
}

// Lists each table as its name and alias; the expected texts show Join putting a bar between
// items.
std::string Tables(const TSqlStatement& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.TableList.Count(); ++i)
    out.push_back(s.TableList.Items(i)->TableName + " " + s.TableList.Items(i)->Alias);
  return Join(out);
}

// Each column appears as its expression text, " AS " and its alias.
std::string Columns(const TSqlStatement& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.ColumnList.Count(); ++i)
    out.push_back(s.ColumnList.Items(i)->ColumnExpr + " AS " + s.ColumnList.Items(i)->AsAlias);
  return Join(out);
}

TEST(SqlAppStatements, CompositionQuery) {
  // Format fills %d from the list, so the statement carries DanieID = 12.
  const std::string sql = Format(
      "select P.ProduktId, S.IloscProd, P.OpisProduktu, P.Kalorie*S.IloscProd/100 as Kalorie, "
      "P.Bialko*S.IloscProd/100 as Bialko, P.Tluszcz*S.IloscProd/100 as Tluszcz, "
      "P.Weglowodany*S.IloscProd/100 as Weglowodany from SkladDania S, Produkty P where "
      "P.ProduktID = S.ProduktID and DanieID = %d order by P.OpisProduktu",
      {12});
  TTestQuery query;
  TParsed p = Ok(sql, &query);
  const TSqlStatement& s = p.S();
  EXPECT_EQ(s.Statement, skSelect);
  // Tables keep the aliases written in FROM; the Reads cases show that a table written without one
  // takes its own name as alias.
  EXPECT_EQ(Tables(s), "SkladDania S|Produkty P");
  // Plain columns take their own text as alias, and computed ones take the name after AS.
  EXPECT_EQ(Columns(s), M("{P.ProduktId} AS P.ProduktId|{S.IloscProd} AS S.IloscProd|"
                          "{P.OpisProduktu} AS P.OpisProduktu|"
                          "{P.Kalorie} * {S.IloscProd} / 100 AS Kalorie|"
                          "{P.Bialko} * {S.IloscProd} / 100 AS Bialko|"
                          "{P.Tluszcz} * {S.IloscProd} / 100 AS Tluszcz|"
                          "{P.Weglowodany} * {S.IloscProd} / 100 AS Weglowodany"));
  EXPECT_EQ(s.JoinList.Count(), 0) << "the join is found from WHERE by the analyser";
  EXPECT_EQ(s.WhereStr, M("{P.ProduktID} = {S.ProduktID} AND {DanieID} = 12"));
  // These are the left and right sides of each equality in WHERE, in the order written:
  // P.ProduktID with S.ProduktID, and DanieID with 12.
  EXPECT_EQ(Join(s.LJoinCandidateList), M("{P.ProduktID}|{DanieID}"));
  EXPECT_EQ(Join(s.RJoinCandidateList), M("{S.ProduktID}|12"));
  // The second comparison is reduced after ORDER has been scanned.
  EXPECT_EQ(WhereEntries(s), M("{P.ProduktID};{S.ProduktID};{S.ProduktID};0"));
  ASSERT_EQ(s.OrderByList.Count(), 1);
  EXPECT_EQ(s.OrderByList.Items(0)->Alias, F("P.OpisProduktu"));
  // TableNames holds the names without their aliases, in FROM order.
  EXPECT_EQ(Join(query.TableNames), "SkladDania|Produkty");
  // Each field reference appears once, at its first use: the select list first, then WHERE.
  // S.IloscProd is listed once though used five times, and P.OpisProduktu from ORDER BY adds
  // nothing new. P.ProduktId and P.ProduktID are listed separately, as they differ in case.
  EXPECT_EQ(Join(query.FieldNames),
            "P.ProduktId|S.IloscProd|P.OpisProduktu|P.Kalorie|P.Bialko|P.Tluszcz|"
            "P.Weglowodany|P.ProduktID|S.ProduktID|DanieID");
}

TEST(SqlAppStatements, Reads) {
  struct Case {
    std::string Sql;
    const char* Tables;
    const char* Columns;  // empty: SELECT *
    const char* Where;
  };
  // None of these statements gives an alias in FROM, so each table name doubles as its alias.
  const std::vector<Case> cases = {
      {Format("SELECT MAX(%s) FROM %s", {"DanieId", "Dania"}), "Dania Dania",
       "{Aggregate 0} AS MAX OF DanieId", ""},
      {Format("select DanieID from Dania where OpisDania = '%s'", {"Zupa z ry\xbf"
                                                                   "u"}),
       "Dania Dania", "{DanieID} AS DanieID",
       "{OpisDania} = 'Zupa z ry\xbf"
       "u'"},
      {Format("SELECT * FROM TEMP WHERE PRODUKTID=%d", {7}), "TEMP TEMP", "", "{PRODUKTID} = 7"},
      {Format("select * from Produkty where ProduktID = %d", {7}), "Produkty Produkty", "",
       "{ProduktID} = 7"},
      {"select * from Temp", "Temp Temp", "", ""},
      {Format("select DanieID from SkladDania where ProduktID = %d", {3}), "SkladDania SkladDania",
       "{DanieID} AS DanieID", "{ProduktID} = 3"},
      {Format("select Przepis from Dania where DanieId = %d", {0}), "Dania Dania",
       "{Przepis} AS Przepis", "{DanieId} = 0"},
  };
  for (const Case& c : cases) {
    TParsed p = Ok(c.Sql);
    EXPECT_EQ(p.S().Statement, skSelect) << c.Sql;
    EXPECT_EQ(Tables(p.S()), c.Tables) << c.Sql;
    EXPECT_EQ(Columns(p.S()), M(c.Columns)) << c.Sql;
    // An empty column text marks SELECT *, which must set DoSelectAll and yield no columns.
    EXPECT_EQ(p.S().DoSelectAll, *c.Columns == 0) << c.Sql;
    EXPECT_EQ(p.S().WhereStr, M(c.Where)) << c.Sql;
    // Each WHERE here is a single comparison, giving exactly one WhereOptimizeList entry; no WHERE
    // gives none.
    EXPECT_EQ(p.S().WhereOptimizeList.Count(), *c.Where ? 1 : 0) << c.Sql;
  }
  TParsed max = Ok(Format("SELECT MAX(%s) FROM %s", {"DanieId", "Dania"}));
  // The MAX column holds only an aggregate placeholder; the aggregate's kind and argument are kept
  // in the column's AggregateList.
  const TAggregateItem* agg = max.S().ColumnList.Items(0)->AggregateList.Items(0);
  EXPECT_EQ(agg->Aggregate, akMax);
  EXPECT_EQ(agg->AggregateStr, F("DanieId"));
}

TEST(SqlAppStatements, Changes) {
  // delete
  for (const char* table : {"Temp", "Produkty"}) {
    TParsed p = Ok(Format("delete from %s", {table}));
    EXPECT_EQ(p.S().Statement, skDelete);
    EXPECT_EQ(Tables(p.S()), std::string(table) + " " + table);
    // Without WHERE, WhereStr stays empty.
    EXPECT_EQ(p.S().WhereStr, "");
  }
  for (const char* table : {"Dania", "SkladDania"}) {
    TParsed p = Ok(Format("delete from %s where DanieID = %d", {table, 1}));
    EXPECT_EQ(p.S().Statement, skDelete);
    EXPECT_EQ(p.S().WhereStr, M("{DanieID} = 1"));
  }

  // insert, with the numbers as %f writes them
  struct Insert {
    std::string Sql;
    const char* Table;
    const char* Fields;
    const char* Values;
  };
  const std::vector<Insert> inserts = {
      {Format("insert into Temp (ProduktID, OpisProduktu, IloscProd, Kalorie, Bialko, Tluszcz, "
              "Weglowodany) values (%d, '%s', %f, %f, %f, %f, %f)",
              {5, "Mleko 3,2%", 12.3456, 64.0, 3.2, 3.25, -1.5}),
       "Temp", "ProduktID|OpisProduktu|IloscProd|Kalorie|Bialko|Tluszcz|Weglowodany",
       "5|'Mleko 3,2%'|12.35|64.00|3.20|3.25|-1.50"},
      {Format("insert into Dania (DanieId, OpisDania) values (%d, '%s')", {1, "Obiad"}), "Dania",
       "DanieId|OpisDania", "1|'Obiad'"},
      {Format("insert into SkladDania (DanieId, ProduktID, IloscProd) values (%d, %d, %f)",
              {1, 5, 100.0}),
       "SkladDania", "DanieId|ProduktID|IloscProd", "1|5|100.00"},
      {Format("insert into Produkty (OpisProduktu, Kalorie, Bialko, Tluszcz, Weglowodany) "
              "values ('%s', %f, %f, %f, %f)",
              {"Chleb \xbfytni", 243.0, 6.1, 1.5, 50.1}),
       "Produkty", "OpisProduktu|Kalorie|Bialko|Tluszcz|Weglowodany",
       "'Chleb \xbfytni'|243.00|6.10|1.50|50.10"},
  };
  for (const Insert& c : inserts) {
    TParsed p = Ok(c.Sql);
    EXPECT_EQ(p.S().Statement, skInsert) << c.Sql;
    ASSERT_EQ(p.S().InsertList.Count(), 1) << c.Sql;
    const TInsertItem* item = p.S().InsertList.Items(0);
    EXPECT_EQ(item->TableName, c.Table) << c.Sql;
    // A plain table name is not taken as a full path.
    EXPECT_FALSE(item->IsFullPath);
    EXPECT_EQ(Join(item->FieldNames), c.Fields) << c.Sql;
    // Values keep their source texts, with strings in their quotes.
    EXPECT_EQ(Join(item->ExprList), c.Values) << c.Sql;
    // The target table of an insert is held in the insert item, not in TableList.
    EXPECT_EQ(p.S().TableList.Count(), 0) << c.Sql;
  }

  // update of a recipe with line breaks
  TParsed p = Ok(Format("update Dania set Przepis = '%s' where DanieID = %d",
                        {"Pokroi\xe6.\r\nGotowa\xe6 20 min.\r\n", 4}));
  EXPECT_EQ(p.S().Statement, skUpdate);
  EXPECT_EQ(Tables(p.S()), "Dania Dania");
  ASSERT_EQ(p.S().UpdateColumnList.Count(), 1);
  EXPECT_EQ(p.S().UpdateColumnList.Items(0)->ColName, "Przepis");
  // The scanner reads the text by lines: a line ends with a line feed.
  EXPECT_EQ(p.S().UpdateColumnList.Items(0)->ColExpr, "'Pokroi\xe6.\nGotowa\xe6 20 min.\n'");
  EXPECT_EQ(p.S().WhereStr, M("{DanieID} = 4"));

  // A description with a quote makes the statement fail in the parser, as the application
  // places its texts between quotes unchanged.
  TParsed quote = Parse(
      Format("insert into Dania (DanieId, OpisDania) values (%d, '%s')", {2, "Kotlet 'schabowy'"}));
  // Result 1 means the parse failed.
  EXPECT_EQ(quote.Result, 1);
}

}  // namespace
