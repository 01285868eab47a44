// SELECT statements: the canonical texts of select-list and WHERE expressions, columns and
// their captions, aggregates, casts, tables and joins, grouping and ordering, subqueries,
// where-optimisation entries and the names reported to the query component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SqlGrammarSupport.h"
#include "engine/sql/MiraErrors.h"

namespace {

using namespace sql_test;

// Parses a statement that must parse.
TParsed Ok(const std::string& sql, TTestQuery* query = nullptr) {
  // Result 0 means the parse succeeded. On failure the statement and ErrorText are printed, but p
  // is still returned, so the caller's checks also run against a failed parse.
  TParsed p = Parse(sql, query);
  EXPECT_EQ(p.Result, 0) << sql << "\n" << p.ErrorText;
  return p;
}

// Renders each aggregate as kind:argument:distinct, joined by ";", which is the shape of the
// Aggregates field in the cases below. The kinds seen there are SUM 0, AVG 1, STDEV 2, MIN 3, MAX
// 4 and COUNT 5, and COUNT(*) has the argument text 0.
std::string Aggregates(const TAggregateList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) {
    const TAggregateItem* a = list.Items(i);
    out.push_back(std::to_string(a->Aggregate) + ":" + a->AggregateStr + ":" +
                  (a->IsDistinctAg ? "1" : "0"));
  }
  return Join(out, ";");
}

TEST(SqlSelect, ColumnTextsAndCaptions) {
  struct Case {
    const char* List;
    const char* Text;     // {name} stands for a field marker
    const char* Caption;  // empty: the text without markers
  };
  // Keywords and operators come out in upper case with single spaces, while names of functions,
  // "now" and CASE text keep their source spelling. TRUE becomes DummyBoolean(True), but not
  // inside CASE. A date in the select list is a plain number because no WHERE came before it.
  // EXTRACT MINUTE maps to MIN, and SUBSTRING without FOR uses LENGTH of the same argument.
  const std::vector<Case> cases = {
      {"a", "{a}", ""},
      {"t.a", "{t.a}", ""},
      {"[Order Date]", "{[Order Date]}", ""},
      {"a + 1", "{a} + 1", ""},
      {"a - 1", "{a} - 1", ""},
      {"a*b/c", "{a} * {b} / {c}", ""},
      {"a ^ b ^ c", "{a} ^ {b} ^ {c}", ""},
      {"a mod 2", "{a} MOD 2", ""},
      {"a div 2", "{a} DIV 2", ""},
      {"a shl 1", "{a} SHL 1", ""},
      {"a Shr 1", "{a} SHR 1", ""},
      {"a > b", "{a} > {b}", ""},
      {"a < b", "{a} < {b}", ""},
      {"a <> b", "{a} <> {b}", ""},
      {"a >= b", "{a} >= {b}", ""},
      {"a <= b", "{a} <= {b}", ""},
      {"a = b", "{a} = {b}", ""},
      {"a and b or c", "{a} AND {b} OR {c}", ""},
      {"a || 'x'", "{a} + 'x'", ""},
      {"-a", "-{a}", ""},
      {"+a", "+{a}", ""},
      {"- (a + 1)", "-({a} + 1)", ""},
      {"(a)", "({a})", ""},
      {"-5", "-5", ""},
      {"+2.5", "+2.5", ""},
      {"$10", "16", ""},
      {"'it''s'", "'it''s'", ""},
      {"\"x\"", "\"x\"", ""},
      {".5e-3", ".5e-3", ""},
      {"TRUE", "DummyBoolean(True)", ""},
      {"false", "DummyBoolean(False)", ""},
      {"now", "now", ""},
      {"#12/31/2001#", "37256", ""},
      {"f()", "f()", ""},
      {"f(*)", "f(*)", ""},
      {"upper(a, 1, 'x')", "upper({a}, 1, 'x')", ""},
      {"f(g(a))", "f(g({a}))", ""},
      {"TRIM(LEADING 'x' FROM a)", "SQLTRIM('x', {a}, 0)", ""},
      {"trim(trailing 'x' from a || b)", "SQLTRIM('x', {a} + {b}, 1)", ""},
      {"TRIM(BOTH ' ' FROM t.a)", "SQLTRIM(' ', {t.a}, 2)", ""},
      {"EXTRACT(YEAR FROM d)", "YEAR({d})", ""},
      {"EXTRACT(MONTH FROM d)", "MONTH({d})", ""},
      {"EXTRACT(DAY FROM d)", "DAY({d})", ""},
      {"EXTRACT(HOUR FROM d)", "HOUR({d})", ""},
      {"EXTRACT(MINUTE FROM d)", "MIN({d})", ""},
      {"EXTRACT(SECOND FROM d)", "SEC({d})", ""},
      {"SUBSTRING(a FROM 2)", "COPY({a},2,LENGTH({a}))", ""},
      {"SUBSTRING(a FROM 2 FOR 3)", "COPY({a},2,3)", ""},
      {"CASE WHEN a > 1 THEN 'x' END", "CASE WHEN {a} > 1 THEN 'x' END", ""},
      {"case when a = 1 then 1 when a = 2 then -2 else 0.5 end",
       "case when {a} = 1 then 1 when {a} = 2 then -2 else 0.5 end", ""},
      {"CASE WHEN a THEN TRUE ELSE FALSE END", "CASE WHEN {a} THEN TRUE ELSE FALSE END", ""},
      {"CASE WHEN (CASE WHEN a THEN 1 END) = 1 THEN 2 END",
       "CASE WHEN (CASE WHEN {a} THEN 1 END) = 1 THEN 2 END", ""},
      {"a AS x", "{a}", "x"},
      {"a x", "{a}", "x"},
      {"a + 1 AS [my col]", "{a} + 1", "[my col]"},
      {"t.a * 2", "{t.a} * 2", ""},
  };
  // Each list is wrapped as SELECT ... FROM t. Without an alias the caption is the column text
  // with markers stripped. IsAsExplicit is set by any alias, with or without AS. CastType 0 with
  // CastLen 1 is what a column carries when it has no CAST.
  for (const Case& c : cases) {
    TParsed p = Ok(std::string("SELECT ") + c.List + " FROM t");
    ASSERT_EQ(p.S().ColumnList.Count(), 1) << c.List;
    const TColumnItem* col = p.S().ColumnList.Items(0);
    EXPECT_EQ(col->ColumnExpr, M(c.Text)) << c.List;
    const std::string caption = *c.Caption ? c.Caption : StripFieldMarkers(M(c.Text));
    EXPECT_EQ(col->AsAlias, caption) << c.List;
    EXPECT_EQ(col->IsAsExplicit, *c.Caption != 0) << c.List;
    EXPECT_EQ(col->CastType, 0) << c.List;
    EXPECT_EQ(col->CastLen, 1) << c.List;
    EXPECT_FALSE(col->IsTemporaryCol) << c.List;
  }
}

TEST(SqlSelect, TwoStarArgumentsAreNoComment) {
  TParsed p = Ok("SELECT a, COUNT(*) FROM t GROUP BY a HAVING COUNT(*) > 1");
  // The third column is the temporary column built for HAVING. Two "(*" sequences with "*)"
  // between them must not swallow the text as a comment, otherwise the count and the texts below
  // would change.
  EXPECT_EQ(p.S().ColumnList.Count(), 3);
  EXPECT_EQ(p.S().ColumnList.Items(2)->ColumnExpr, "{Aggregate 0} > 1");
  TParsed f = Ok("SELECT f(*) + g(*) AS x, y FROM t");
  EXPECT_EQ(f.S().ColumnList.Items(0)->ColumnExpr, "f(*) + g(*)");
  EXPECT_EQ(f.S().ColumnList.Count(), 2);
}

TEST(SqlSelect, SeveralColumnsKeepTheirOrder) {
  TParsed p = Ok("select P.ProduktId, S.IloscProd as Ilosc, 3 from SkladDania S, Produkty P");
  ASSERT_EQ(p.S().ColumnList.Count(), 3);
  EXPECT_EQ(p.S().ColumnList.Items(0)->ColumnExpr, F("P.ProduktId"));
  EXPECT_EQ(p.S().ColumnList.Items(1)->AsAlias, "Ilosc");
  EXPECT_EQ(p.S().ColumnList.Items(2)->ColumnExpr, "3");
  // An explicit column list leaves both flags off; compare SELECT * and SELECT DISTINCT further
  // down.
  EXPECT_FALSE(p.S().DoSelectAll);
  EXPECT_FALSE(p.S().IsDistinct);
}

TEST(SqlSelect, Casts) {
  struct Case {
    const char* Column;
    int Type;
    int Len;
    const char* Caption;
  };
  // CastType is the keyword token number of the target type, so FLOAT and NUMERIC both give 349.
  // CHAR(0) is stored as length 1, and a type without a size also has length 1. The caption is the
  // cast expression text or the alias.
  const std::vector<Case> cases = {
      {"CAST(a AS CHAR(10))", 343, 10, "a"},
      {"CAST(a AS CHAR(0))", 343, 1, "a"},
      {"cast(a AS integer)", 344, 1, "a"},
      {"CAST(a AS BOOLEAN)", 345, 1, "a"},
      {"CAST(a AS DATE)", 346, 1, "a"},
      {"CAST(a AS TIME)", 347, 1, "a"},
      {"CAST(a AS DATETIME)", 348, 1, "a"},
      {"CAST(a AS FLOAT)", 349, 1, "a"},
      {"CAST(a AS NUMERIC) n", 349, 1, "n"},
      {"CAST(a + 1 AS MONEY) AS m", 355, 1, "m"},
      {"CAST(a AS CHAR(32767))", 343, 32767, "a"},
  };
  for (const Case& c : cases) {
    TParsed p = Ok(std::string("SELECT ") + c.Column + ", b FROM t");
    ASSERT_EQ(p.S().ColumnList.Count(), 2) << c.Column;
    EXPECT_EQ(p.S().ColumnList.Items(0)->CastType, c.Type) << c.Column;
    EXPECT_EQ(p.S().ColumnList.Items(0)->CastLen, c.Len) << c.Column;
    EXPECT_EQ(p.S().ColumnList.Items(0)->AsAlias, c.Caption) << c.Column;
    // A second column is appended so that a cast leaking from one column into the next would show.
    EXPECT_EQ(p.S().ColumnList.Items(1)->CastType, 0) << "the cast belongs to one column";
  }
  // A CHAR size beyond what a column can carry is refused, however many digits it has.
  EXPECT_THROW(Parse("SELECT CAST(a AS CHAR(32768)) FROM t"), EMiraError);
  // The oversized length must be refused whatever its digit count, not wrapped around into a small
  // number.
  EXPECT_THROW(Parse("SELECT CAST(a AS CHAR(99999999999999999999999)) FROM t"), EMiraError);
  // SMALLINT is not accepted as a cast target. That is a syntax error reported through Result 1,
  // not an exception.
  EXPECT_EQ(Parse("SELECT CAST(a AS SMALLINT) FROM t").Result, 1);
}

TEST(SqlSelect, Aggregates) {
  struct Case {
    const char* List;
    const char* Text;
    const char* Aggregates;  // kind:argument:distinct;...
    const char* Caption;
  };
  // Aggregates are numbered in the order they are reduced. In SUM(MAX(a)) the inner MAX is 0 and
  // the outer SUM is 1 with argument {Aggregate 0}, and the caption comes from the first aggregate
  // reduced. COUNT always has the caption COUNT(*), whatever its argument. A CAST around an
  // aggregate keeps the aggregate's caption.
  const std::vector<Case> cases = {
      {"SUM(x)", "{Aggregate 0}", "0:{x}:0", "SUM OF x"},
      {"avg(DISTINCT t.x)", "{Aggregate 0}", "1:{t.x}:1", "AVG OF t.x"},
      {"STDEV(x)", "{Aggregate 0}", "2:{x}:0", "STDEV OF x"},
      {"MIN(x)", "{Aggregate 0}", "3:{x}:0", "MIN OF x"},
      {"MAX(x * 2)", "{Aggregate 0}", "4:{x} * 2:0", "MAX OF x * 2"},
      {"COUNT(*)", "{Aggregate 0}", "5:0:0", "COUNT(*)"},
      {"COUNT(DISTINCT a)", "{Aggregate 0}", "5:{a}:1", "COUNT(*)"},
      {"count(a)", "{Aggregate 0}", "5:{a}:0", "COUNT(*)"},
      {"SUM(a) + MAX(b)", "{Aggregate 0} + {Aggregate 1}", "0:{a}:0;4:{b}:0", "SUM OF a"},
      {"SUM(a) / COUNT(*) AS avg_a", "{Aggregate 0} / {Aggregate 1}", "0:{a}:0;5:0:0", "avg_a"},
      {"SUM(MAX(a))", "{Aggregate 1}", "4:{a}:0;0:{Aggregate 0}:0", "MAX OF a"},
      {"COUNT(DISTINCT a) + SUM(b)", "{Aggregate 0} + {Aggregate 1}", "5:{a}:1;0:{b}:0",
       "COUNT(*)"},
      {"CAST(SUM(a) AS INTEGER)", "{Aggregate 0}", "0:{a}:0", "SUM OF a"},
  };
  for (const Case& c : cases) {
    TParsed p = Ok(std::string("SELECT ") + c.List + ", y FROM t");
    ASSERT_EQ(p.S().ColumnList.Count(), 2) << c.List;
    const TColumnItem* col = p.S().ColumnList.Items(0);
    EXPECT_EQ(col->ColumnExpr, M(c.Text)) << c.List;
    EXPECT_EQ(Aggregates(col->AggregateList), M(c.Aggregates)) << c.List;
    EXPECT_EQ(col->AsAlias, c.Caption) << c.List;
    // The trailing column y must have no aggregates, showing that the list does not carry over
    // into the next column.
    EXPECT_EQ(p.S().ColumnList.Items(1)->AggregateList.Count(), 0) << c.List;
  }

  // Each column numbers its own aggregates.
  TParsed p = Ok("SELECT SUM(x), COUNT(*) FROM t");
  // Both columns hold {Aggregate 0}: the numbering restarts with every column.
  ASSERT_EQ(p.S().ColumnList.Count(), 2);
  EXPECT_EQ(p.S().ColumnList.Items(0)->ColumnExpr, "{Aggregate 0}");
  EXPECT_EQ(p.S().ColumnList.Items(1)->ColumnExpr, "{Aggregate 0}");
  EXPECT_EQ(p.S().ColumnList.Items(0)->AsAlias, "SUM OF x");
  EXPECT_EQ(p.S().ColumnList.Items(1)->AsAlias, "COUNT(*)");
  // Each aggregate item points back to the list that holds it.
  EXPECT_EQ(p.S().ColumnList.Items(0)->AggregateList.Items(0)->Owner,
            &p.S().ColumnList.Items(0)->AggregateList);
}

TEST(SqlSelect, WhereTexts) {
  struct Case {
    const char* Where;
    const char* Text;
  };
  // BETWEEN turns into two comparisons that repeat the left expression, and an IN list turns into
  // ORs of equalities. NOT is written as " NOT " with a leading space. LIKE binds tighter than "="
  // and takes a whole unary operand, as "NOT a LIKE" shows. IN or ANY with a subquery becomes "="
  // against "(subquery n)", and NOT IN becomes "<>". A date in WHERE becomes DummyDate(n).
  const std::vector<Case> cases = {
      {"a = 1", "{a} = 1"},
      {"PRODUKTID=5", "{PRODUKTID} = 5"},
      {"a BETWEEN 1 AND 5", "({a} >= 1) AND ({a} <= 5)"},
      {"a between b and t.c", "({a} >= {b}) AND ({a} <= {t.c})"},
      {"a + 1 BETWEEN 1 AND 5", "({a} + 1 >= 1) AND ({a} + 1 <= 5)"},
      {"a = 1 AND b BETWEEN 'x' AND 'y'", "{a} = 1 AND ({b} >= 'x') AND ({b} <= 'y')"},
      {"c IN ('a','b')", "( ({c} = 'a') OR ({c} = 'b') )"},
      {"c NOT IN (1)", "NOT ( ({c} = 1) )"},
      {"c + 1 IN (1, 2.5, -3)", "( ({c} + 1 = 1) OR ({c} + 1 = 2.5) OR ({c} + 1 = -3) )"},
      {"c IN (SELECT x FROM u)", "{c} = (subquery 0)"},
      {"c NOT IN (SELECT x FROM u)", "{c} <> (subquery 0)"},
      {"c IN ANY (SELECT x FROM u)", "{c} = (subquery 0)"},
      {"n LIKE 'A%'", "SQLLIKE({n}, 'A%', '')"},
      {"n NOT LIKE 'A!%%' ESCAPE '!'", "SQLNOTLIKE({n}, 'A!%%', '!')"},
      {"n like \"x\" escape \"\\\"", "SQLLIKE({n}, \"x\", \"\\\")"},
      {"a IS NULL", "ISNULL({a},TRUE)"},
      {"t.a is not null", "ISNULL({t.a},FALSE)"},
      {"NOT a = 1", " NOT {a} = 1"},
      {"NOT (a = 1)", " NOT ({a} = 1)"},
      {"a = 1 OR NOT b", "{a} = 1 OR  NOT {b}"},
      {"NOT a LIKE 'x'", "SQLLIKE( NOT {a}, 'x', '')"},
      {"a = b LIKE 'x'", "{a} = SQLLIKE({b}, 'x', '')"},
      {"a NOT LIKE 'x' AND b", "SQLNOTLIKE({a}, 'x', '') AND {b}"},
      {"a + b NOT LIKE 'x'", "SQLNOTLIKE({a} + {b}, 'x', '')"},
      {"LEFT(a, 2) = 'ab'", "LEFT({a}, 2) = 'ab'"},
      {"right(a, 2) = 'ab'", "right({a}, 2) = 'ab'"},
      {"f() = 1", "f() = 1"},
      {"g(a, b + 1) > 0", "g({a}, {b} + 1) > 0"},
      {"TRIM(BOTH ' ' FROM a) = 'x'", "SQLTRIM(' ', {a}, 2) = 'x'"},
      {"EXTRACT(MINUTE FROM d) = 5", "MIN({d}) = 5"},
      {"SUBSTRING(a FROM 1 FOR 2) = 'ab'", "COPY({a},1,2) = 'ab'"},
      {"d = #12/31/2001#", "{d} = DummyDate(37256)"},
      {"a = TRUE", "{a} = DummyBoolean(True)"},
      {"a > ALL (SELECT x FROM u)", "{a} > (subquery 0)"},
      {"a = ANY (SELECT x FROM u)", "{a} = (subquery 0)"},
      {"(SELECT x FROM u) = 1", "(subquery 0) = 1"},
      {"a || 'x' = 'yx'", "{a} + 'x' = 'yx'"},
      {"a - -1 = 0", "{a} - -1 = 0"},
      {"-a = +b", "-{a} = +{b}"},
      {"NOW > d", "NOW > {d}"},
      {"a ^ 2 mod 3 > b", "{a} ^ 2 MOD 3 > {b}"},
      {"(a = 1 OR b = 2) AND c = 3", "({a} = 1 OR {b} = 2) AND {c} = 3"},
      {"a in (1) and b in (2)", "( ({a} = 1) ) AND ( ({b} = 2) )"},
  };
  for (const Case& c : cases) {
    TParsed p = Ok(std::string("SELECT * FROM t WHERE ") + c.Where);
    EXPECT_EQ(p.S().WhereStr, M(c.Text)) << c.Where;
  }
}

TEST(SqlSelect, WhereOptimizationEntries) {
  struct Case {
    const char* Tail;     // after SELECT * FROM t
    const char* Entries;  // text;start;end;op|...
  };
  // The op numbers are = 0, > 1, >= 2, < 3, <= 4, <> 5. A BETWEEN with constant bounds gives one
  // entry with both ends, and with field bounds it gives none. Quotes are removed and doubled
  // quotes undone. Both sides of an OR are recorded, while LIKE and IN give none.
  const std::vector<Case> cases = {
      {"WHERE a = 1", "{a};1;1;0"},
      {"WHERE a > 1", "{a};1;1;1"},
      {"WHERE a >= 1", "{a};1;1;2"},
      {"WHERE a < 1", "{a};1;1;3"},
      {"WHERE a <= 1", "{a};1;1;4"},
      {"WHERE a <> 1", "{a};1;1;5"},
      {"WHERE x BETWEEN 1 AND 5", "{x};1;5;0"},
      {"WHERE x BETWEEN a AND b", ""},
      {"WHERE a = 'x' AND b > \"y\"", "{a};x;x;0|{b};y;y;1"},
      {"WHERE name = 'it''s'", "{name};it's;it's;0"},
      {"WHERE a + 1 = b * 2", "{a} + 1;{b} * 2;{b} * 2;0"},
      {"WHERE (a = 1) OR (b = 2)", "{a};1;1;0|{b};2;2;0"},
      {"WHERE d = #1/1/2001#", "{d};DummyDate(36892);DummyDate(36892);0"},
      {"WHERE a LIKE 'x' AND b IN (1, 2)", ""},
      // The flag is read when the comparison is reduced, after the next token was scanned.
      {"WHERE a = 1 ORDER BY a", ""},
      {"WHERE a = 1 AND b = 2 GROUP BY a", "{a};1;1;0"},
      {"WHERE a = 1 ;", "{a};1;1;0"},
      {"WHERE x IN (SELECT y FROM u) AND a = 1", ""},
      {"WHERE x IN (SELECT y FROM u WHERE z = 1) AND a = 1", "{a};1;1;0"},
      {"GROUP BY a HAVING SUM(b) > 1", ""},
  };
  // Entries are read from the outermost statement only, so the cases show what stays at that
  // level.
  for (const Case& c : cases) {
    TParsed p = Ok(std::string("SELECT * FROM t ") + c.Tail);
    EXPECT_EQ(WhereEntries(p.S()), M(c.Entries)) << c.Tail;
  }

  // A subquery's comparisons are its own.
  TParsed p = Ok("SELECT * FROM t WHERE x IN (SELECT y FROM u WHERE z = 1 AND w > 2)");
  EXPECT_EQ(WhereEntries(p.S()), "");
  // The comparisons in the subquery's WHERE are recorded on the subquery statement, not the outer
  // one.
  EXPECT_EQ(WhereEntries(p.Sub(0)), M("{z};1;1;0|{w};2;2;1"));
}

TEST(SqlSelect, EqualitySidesForImplicitJoins) {
  TParsed p = Ok("SELECT * FROM a, b WHERE a.x = b.y AND c > d AND e = 1 + f");
  // Only equalities in WHERE become candidates: the left side goes to one list and the right side
  // to the other. "c > d" is skipped, and an expression such as 1 + f still counts as a side.
  EXPECT_EQ(Join(p.S().LJoinCandidateList), M("{a.x}|{e}"));
  EXPECT_EQ(Join(p.S().RJoinCandidateList), M("{b.y}|1 + {f}"));
  EXPECT_EQ(p.S().WhereStr, M("{a.x} = {b.y} AND {c} > {d} AND {e} = 1 + {f}"));
  // Select-list comparisons are no candidates.
  TParsed q = Ok("SELECT a = b FROM t");
  // A comparison in the select list is only a column value, so it adds nothing to the candidate
  // lists.
  EXPECT_EQ(q.S().LJoinCandidateList.Count(), 0);
}

TEST(SqlSelect, Tables) {
  struct Case {
    const char* From;
    const char* Tables;  // name;alias;path|...
  };
  // An unquoted table with no alias uses its name as alias. A quoted name is a file path: its
  // quotes are removed, doubled quotes undone and IsFullPath set. Its alias is then the file name
  // without directory and extension, as "/tmp/x.dat" gives x.
  const std::vector<Case> cases = {
      {"Produkty", "Produkty;Produkty;0"},
      {"SkladDania S, Produkty P", "SkladDania;S;0|Produkty;P;0"},
      {"[Order Details] od", "[Order Details];od;0"},
      {"'C:\\data\\Dania.vor' D", "C:\\data\\Dania.vor;D;1"},
      {"\"/tmp/x.dat\"", "/tmp/x.dat;x;1"},
      {"'it''s.db'", "it's.db;it's;1"},
  };
  for (const Case& c : cases) {
    TTestQuery query;
    TParsed p = Ok(std::string("SELECT a FROM ") + c.From, &query);
    std::vector<std::string> tables;
    for (int i = 0; i < p.S().TableList.Count(); ++i) {
      const TTableItem* t = p.S().TableList.Items(i);
      tables.push_back(t->TableName + ";" + t->Alias + ";" + (t->IsFullPath ? "1" : "0"));
    }
    EXPECT_EQ(Join(tables), c.Tables) << c.From;
    // The query component gets one name per table listed here.
    EXPECT_EQ(static_cast<int>(query.TableNames.size()), p.S().TableList.Count());
  }
  TTestQuery query;
  Ok("SELECT a FROM 'x.db' X, t, t T2", &query);
  // The names reported are raw token texts, so the quoted path keeps its quotes. A table used
  // twice, as t and again as T2, is reported once.
  EXPECT_EQ(Join(query.TableNames), "'x.db'|t") << "token texts, each once";
}

TEST(SqlSelect, Joins) {
  struct Case {
    const char* Join;  // after FROM a
    int Kind;
    const char* Text;
    const char* Operands;  // lefttable.leftfield:righttable.rightfield per comparison
    const char* Ops;
    const char* AndOr;
  };
  // The JoinAction codes follow these cases: 0 for plain, INNER and LEFT INNER; 1 for RIGHT and
  // RIGHT INNER; 2 for LEFT, OUTER and LEFT OUTER; 3 for RIGHT OUTER; 4 for FULL OUTER.
  // JoinExpression drops the spaces around operators but keeps the case of AND and OR. An
  // unqualified field reads "[dummy]" in the text and has an empty table part. AndOr holds 0 for
  // AND and 1 for OR, one entry between each pair of comparisons.
  const std::vector<Case> cases = {
      {"JOIN b ON a.x = b.y", 0, "a.x=b.y", "a.x:b.y", "0", ""},
      {"INNER JOIN b ON a.x = b.y", 0, "a.x=b.y", "a.x:b.y", "0", ""},
      {"LEFT INNER JOIN b ON a.x = b.y", 0, "a.x=b.y", "a.x:b.y", "0", ""},
      {"LEFT JOIN b ON a.x = b.y", 2, "a.x=b.y", "a.x:b.y", "0", ""},
      {"left join b on a.x=b.y", 2, "a.x=b.y", "a.x:b.y", "0", ""},
      {"OUTER JOIN b ON a.x = b.y", 2, "a.x=b.y", "a.x:b.y", "0", ""},
      {"LEFT OUTER JOIN b ON a.x = b.y", 2, "a.x=b.y", "a.x:b.y", "0", ""},
      {"RIGHT INNER JOIN b ON a.x = b.y", 1, "a.x=b.y", "a.x:b.y", "0", ""},
      {"RIGHT JOIN b ON a.x = b.y", 1, "a.x=b.y", "a.x:b.y", "0", ""},
      {"RIGHT OUTER JOIN b ON a.x = b.y", 3, "a.x=b.y", "a.x:b.y", "0", ""},
      {"FULL OUTER JOIN b ON a.x = b.y", 4, "a.x=b.y", "a.x:b.y", "0", ""},
      {"JOIN b ON a.x > b.y", 0, "a.x>b.y", "a.x:b.y", "1", ""},
      {"JOIN b ON a.x >= b.y", 0, "a.x>=b.y", "a.x:b.y", "2", ""},
      {"JOIN b ON a.x < b.y", 0, "a.x<b.y", "a.x:b.y", "3", ""},
      {"JOIN b ON a.x <= b.y", 0, "a.x<=b.y", "a.x:b.y", "4", ""},
      {"JOIN b ON a.x <> b.y", 0, "a.x<>b.y", "a.x:b.y", "5", ""},
      {"JOIN b ON a.x = b.y AND a.z <> b.w", 0, "a.x=b.y AND a.z<>b.w", "a.x:b.y|a.z:b.w", "0|5",
       "0"},
      {"JOIN b ON (a.x >= b.y) or x < y", 0, "(a.x>=b.y) or [dummy].x<[dummy].y", "a.x:b.y|.x:.y",
       "2|3", "1"},
      {"JOIN b ON a.x = b.y OR a.z = b.z AND a.w = b.w", 0, "a.x=b.y OR a.z=b.z AND a.w=b.w",
       "a.x:b.y|a.z:b.z|a.w:b.w", "0|0|0", "0|1"},
      {"JOIN [b c] ON [a].[x y] = [b c].y", 0, "[a].[x y]=[b c].y", "[a].[x y]:[b c].y", "0", ""},
  };
  for (const Case& c : cases) {
    // The trailing WHERE checks that the ON comparisons do not leak into WhereStr, and that the
    // WHERE comparison does not leak into the join.
    TParsed p = Ok(std::string("SELECT * FROM a ") + c.Join + " WHERE a.k = 1");
    ASSERT_EQ(p.S().JoinList.Count(), 1) << c.Join;
    const TJoinOnItem* j = p.S().JoinList.Items(0);
    EXPECT_EQ(j->JoinAction, c.Kind) << c.Join;
    EXPECT_EQ(j->JoinExpression, c.Text) << c.Join;
    std::vector<std::string> operands, ops, andOr;
    for (int i = 0; i < j->LeftRefTest.Count(); ++i)
      operands.push_back(j->LeftRefTest[i] + "." + j->LeftRefField[i] + ":" + j->RightRefTest[i] +
                         "." + j->RightRefField[i]);
    for (uint8_t op : j->RelOperators) ops.push_back(std::to_string(op));
    for (uint8_t c2 : j->AndOr) andOr.push_back(std::to_string(c2));
    EXPECT_EQ(Join(operands), c.Operands) << c.Join;
    EXPECT_EQ(Join(ops), c.Ops) << c.Join;
    EXPECT_EQ(Join(andOr), c.AndOr) << c.Join;
    // The joined table b is added to the table list after a.
    EXPECT_EQ(p.S().TableList.Count(), 2) << c.Join;
    EXPECT_EQ(p.S().WhereStr, M("{a.k} = 1")) << c.Join;
  }

  // Each join holds only its own conditions.
  TParsed p =
      Ok("SELECT * FROM a JOIN b ON a.x = b.x LEFT JOIN c ON b.y = c.y AND b.z = c.z "
         "RIGHT OUTER JOIN d dd ON dd.q < c.q");
  ASSERT_EQ(p.S().JoinList.Count(), 3);
  EXPECT_EQ(p.S().JoinList.Items(0)->JoinExpression, "a.x=b.x");
  EXPECT_EQ(p.S().JoinList.Items(1)->JoinAction, jkLeftOuter);
  EXPECT_EQ(p.S().JoinList.Items(1)->RelOperators.size(), 2u);
  EXPECT_EQ(p.S().JoinList.Items(1)->AndOr.size(), 1u);
  EXPECT_EQ(p.S().JoinList.Items(2)->JoinAction, jkRightOuter);
  EXPECT_EQ(Join(p.S().JoinList.Items(2)->LeftRefTest), "dd");
  EXPECT_EQ(p.S().TableList.Count(), 4);
  EXPECT_EQ(p.S().TableList.Items(3)->Alias, "dd");
  // Normalize puts the table standing first in FROM on the left.
  p.S().JoinList.Normalize(p.S().TableList);
  // After Normalize the third join compares c first, because c stands before dd in FROM. Swapping
  // the sides turns the "<" into roGreater.
  EXPECT_EQ(Join(p.S().JoinList.Items(2)->LeftRefTest), "c");
  EXPECT_EQ(p.S().JoinList.Items(2)->RelOperators[0], roGreater);

  // Rejected with Result 1: a JOIN after a comma list, a JOIN without ON or with an incomplete
  // comparison, a comparison against a constant or an expression, and LEFT without JOIN.
  for (const char* bad :
       {"SELECT * FROM a, b JOIN c ON a.x = c.x", "SELECT * FROM a JOIN b",
        "SELECT * FROM a JOIN b ON a.x", "SELECT * FROM a JOIN b ON a.x = 1",
        "SELECT * FROM a JOIN b ON a.x = b.y + 1", "SELECT * FROM a LEFT b ON a.x = b.y"})
    EXPECT_EQ(Parse(bad).Result, 1) << bad;
}

TEST(SqlSelect, GroupHavingAndOrder) {
  TParsed p =
      Ok("SELECT a, t.b, SUM(c) FROM t GROUP BY a, t.b, 3 HAVING SUM(c) > 1 AND COUNT(*) < 9 "
         "ORDER BY 1 DESC, a ASC, t.b");
  // A GROUP BY name gets an alias with ColIndex -1. A number is one-based, so 3 becomes ColIndex 2
  // with an empty alias. HAVING adds a fourth, temporary column whose index goes into HavingCol.
  // ORDER BY 1 likewise becomes ColIndex 0.
  const TSqlStatement& s = p.S();
  ASSERT_EQ(s.GroupByList.Count(), 3);
  EXPECT_EQ(s.GroupByList.Items(0)->Alias, F("a"));
  EXPECT_EQ(s.GroupByList.Items(0)->ColIndex, -1);
  EXPECT_EQ(s.GroupByList.Items(1)->Alias, F("t.b"));
  EXPECT_EQ(s.GroupByList.Items(2)->Alias, "");
  EXPECT_EQ(s.GroupByList.Items(2)->ColIndex, 2);
  ASSERT_EQ(s.ColumnList.Count(), 4);
  EXPECT_EQ(s.HavingCol, 3);
  const TColumnItem* having = s.ColumnList.Items(3);
  EXPECT_TRUE(having->IsTemporaryCol);
  EXPECT_EQ(having->ColumnExpr, "{Aggregate 0} > 1 AND {Aggregate 1} < 9");
  EXPECT_EQ(Aggregates(having->AggregateList), M("0:{c}:0;5:0:0"));
  EXPECT_EQ(Aggregates(s.ColumnList.Items(2)->AggregateList), M("0:{c}:0"));
  ASSERT_EQ(s.OrderByList.Count(), 3);
  EXPECT_EQ(s.OrderByList.Items(0)->ColIndex, 0);
  EXPECT_TRUE(s.OrderByList.Items(0)->Desc);
  EXPECT_EQ(s.OrderByList.Items(1)->Alias, F("a"));
  EXPECT_FALSE(s.OrderByList.Items(1)->Desc);
  EXPECT_EQ(s.OrderByList.Items(2)->Alias, F("t.b"));
  // No WHERE means no entries; the comparisons in HAVING are never recorded.
  EXPECT_EQ(WhereEntries(s), "");

  TParsed q = Ok("SELECT a FROM t ORDER BY a");
  // Without HAVING no temporary column is made, and HavingCol stays -1.
  EXPECT_EQ(q.S().HavingCol, -1);
  EXPECT_EQ(q.S().GroupByList.Count(), 0);
  // Rejected with Result 1: an expression in ORDER BY, a negative group number, ORDER without BY,
  // HAVING without GROUP BY, and GROUP BY after ORDER BY.
  for (const char* bad :
       {"SELECT a FROM t ORDER BY a + 1", "SELECT a FROM t GROUP BY -1", "SELECT a FROM t ORDER a",
        "SELECT a FROM t HAVING a > 1", "SELECT a FROM t ORDER BY a GROUP BY a"})
    EXPECT_EQ(Parse(bad).Result, 1) << bad;
}

TEST(SqlSelect, SubqueriesAsColumnValues) {
  TParsed p = Ok("SELECT a, (SELECT MAX(b) FROM u) FROM t");
  TSqlStatement& s = p.S();
  ASSERT_EQ(s.ColumnList.Count(), 2);
  const TColumnItem* col = s.ColumnList.Items(1);
  // A subquery used as a value becomes "{Subquery n}" with the explicit caption "Subquery", and
  // moves from the statement's list into the column's list. Made equals the number of subqueries
  // created here, one.
  EXPECT_EQ(col->ColumnExpr, "{Subquery 0}");
  EXPECT_EQ(col->AsAlias, "Subquery");
  EXPECT_TRUE(col->IsAsExplicit);
  ASSERT_EQ(col->SubqueryList.Count(), 1);
  EXPECT_EQ(s.SubqueryList.Count(), 0) << "moved into the column";
  TSqlStatement* sub = col->SubqueryList.Items(0);
  EXPECT_NE(dynamic_cast<TTestAnalizer*>(sub), nullptr) << "made by NewStatement";
  EXPECT_EQ(sub->ParentAnalizer, &s);
  ASSERT_EQ(sub->ColumnList.Count(), 1);
  EXPECT_EQ(Aggregates(sub->ColumnList.Items(0)->AggregateList), M("4:{b}:0"));
  EXPECT_EQ(sub->TableList.Items(0)->TableName, "u");
  EXPECT_EQ(p.S().Made, 1);

  TParsed aliased = Ok("SELECT (SELECT b FROM u) AS m, (SELECT c FROM v) + 1 FROM t");
  // An alias replaces the "Subquery" caption, and a subquery inside an expression still moves into
  // its column.
  EXPECT_EQ(aliased.S().ColumnList.Items(0)->AsAlias, "m");
  EXPECT_EQ(aliased.S().ColumnList.Items(1)->ColumnExpr, "{Subquery 0} + 1");
  EXPECT_EQ(aliased.S().ColumnList.Items(1)->SubqueryList.Count(), 1);

  // Two subqueries in one column are numbered within the column.
  TParsed two = Ok("SELECT (SELECT b FROM u) + (SELECT c FROM v) FROM t");
  const TColumnItem* both = two.S().ColumnList.Items(0);
  // Numbering restarts per column, like aggregate numbering.
  EXPECT_EQ(both->ColumnExpr, "{Subquery 0} + {Subquery 1}");
  ASSERT_EQ(both->SubqueryList.Count(), 2);
  EXPECT_EQ(both->SubqueryList.Items(1)->TableList.Items(0)->TableName, "v");
}

TEST(SqlSelect, EachStatementLevelKeepsItsOwnPendingColumn) {
  // The aggregate of the outer column stays with it; the subquery's with the subquery's column.
  TParsed p = Ok("SELECT SUM(a) + (SELECT MAX(b) FROM u) AS s, COUNT(*) FROM t");
  const TColumnItem* outer = p.S().ColumnList.Items(0);
  EXPECT_EQ(outer->ColumnExpr, "{Aggregate 0} + {Subquery 0}");
  EXPECT_EQ(Aggregates(outer->AggregateList), M("0:{a}:0"));
  ASSERT_EQ(outer->SubqueryList.Count(), 1);
  const TSqlStatement* sub = outer->SubqueryList.Items(0);
  EXPECT_EQ(Aggregates(sub->ColumnList.Items(0)->AggregateList), M("4:{b}:0"));
  EXPECT_EQ(Aggregates(p.S().ColumnList.Items(1)->AggregateList), "5:0:0");

  // A subquery shown by a column of a subquery belongs to that column.
  TParsed nested = Ok("SELECT a FROM t WHERE b IN (SELECT (SELECT c FROM v) FROM u)");
  // A subquery in WHERE stays in the statement's list. The subquery shown by the middle
  // statement's column moves into that column, not into the outer column.
  ASSERT_EQ(nested.S().SubqueryList.Count(), 1);
  EXPECT_EQ(nested.S().WhereStr, M("{b} = (subquery 0)"));
  TSqlStatement& middle = nested.Sub(0);
  EXPECT_EQ(middle.SubqueryList.Count(), 0);
  ASSERT_EQ(middle.ColumnList.Count(), 1);
  EXPECT_EQ(middle.ColumnList.Items(0)->ColumnExpr, "{Subquery 0}");
  ASSERT_EQ(middle.ColumnList.Items(0)->SubqueryList.Count(), 1);
  const TSqlStatement* inner = middle.ColumnList.Items(0)->SubqueryList.Items(0);
  EXPECT_EQ(inner->ParentAnalizer, &middle);
  EXPECT_EQ(inner->TableList.Items(0)->TableName, "v");
  EXPECT_EQ(nested.S().ColumnList.Items(0)->SubqueryList.Count(), 0);

  // A subquery in HAVING goes to the having column; those of WHERE stay where they are.
  TParsed having =
      Ok("SELECT a FROM t WHERE b IN (SELECT x FROM u) GROUP BY a "
         "HAVING COUNT(*) > (SELECT y FROM v)");
  // The WHERE subquery stays in the statement's list, while the HAVING subquery goes to the
  // temporary having column and is numbered there from 0.
  ASSERT_EQ(having.S().SubqueryList.Count(), 1);
  EXPECT_EQ(having.Sub(0).TableList.Items(0)->TableName, "u");
  const TColumnItem* havingCol = having.S().ColumnList.Items(having.S().HavingCol);
  EXPECT_EQ(havingCol->ColumnExpr, "{Aggregate 0} > {Subquery 0}");
  ASSERT_EQ(havingCol->SubqueryList.Count(), 1);
  EXPECT_EQ(havingCol->SubqueryList.Items(0)->TableList.Items(0)->TableName, "v");
}

TEST(SqlSelect, SubqueriesInWhereAndFrom) {
  TParsed p =
      Ok("SELECT * FROM t WHERE a IN (SELECT x FROM u) AND b > ALL (SELECT DISTINCT y FROM v "
         "WHERE v.k = t.k GROUP BY y ORDER BY y) OR c = ANY (SELECT z FROM w)");
  // IN and ANY are recorded as sqkAny and ALL as sqkAll, in the same order as the subquery
  // numbers. The inner statement keeps its own DISTINCT, correlated WHERE, grouping, ordering and
  // join candidates.
  EXPECT_EQ(p.S().WhereStr, M("{a} = (subquery 0) AND {b} > (subquery 1) OR {c} = (subquery 2)"));
  ASSERT_EQ(p.S().SubqueryList.Count(), 3);
  EXPECT_EQ(p.S().SubqueryKindList, (std::vector<uint8_t>{sqkAny, sqkAll, sqkAny}));
  TSqlStatement& v = p.Sub(1);
  EXPECT_TRUE(v.IsDistinct);
  EXPECT_EQ(v.WhereStr, M("{v.k} = {t.k}"));
  EXPECT_EQ(v.GroupByList.Count(), 1);
  EXPECT_EQ(v.OrderByList.Count(), 1);
  EXPECT_EQ(v.ParentAnalizer, &p.S());
  EXPECT_EQ(Join(v.LJoinCandidateList), M("{v.k}"));
  // Only "c = ANY (...)" is an outer equality here. The IN comparison and "> ALL" add no
  // candidate.
  EXPECT_EQ(p.S().LJoinCandidateList.Count(), 1) << "c = ANY (...)";
  // Three subqueries were created, so Made is 3.
  EXPECT_EQ(p.S().Made, 3);

  TParsed deep = Ok("SELECT * FROM t WHERE a IN (SELECT x FROM u WHERE y IN (SELECT z FROM w))");
  EXPECT_EQ(deep.Sub(0).WhereStr, M("{y} = (subquery 0)"));
  ASSERT_EQ(deep.Sub(0).SubqueryList.Count(), 1);
  // A subquery nested in a subquery points to the statement that contains it, not to the outermost
  // one.
  EXPECT_EQ(deep.Sub(0).SubqueryList.Items(0)->ParentAnalizer, &deep.Sub(0));

  struct Case {
    const char* From;
    const char* Alias;
  };
  // A subquery in FROM sets SubqueryInFrom and an optional alias, written with or without AS. It
  // is listed as a subquery and adds no table.
  for (const Case& c : {Case{"(SELECT a FROM t) x", "x"}, Case{"(SELECT a FROM t) AS x", "x"},
                        Case{"(SELECT a FROM t)", ""}}) {
    TParsed f = Ok(std::string("SELECT * FROM ") + c.From + " WHERE a > 1");
    EXPECT_TRUE(f.S().SubqueryInFrom) << c.From;
    EXPECT_EQ(f.S().SubqueryAlias, c.Alias) << c.From;
    EXPECT_EQ(f.S().SubqueryList.Count(), 1) << c.From;
    EXPECT_EQ(f.S().TableList.Count(), 0) << c.From;
  }
}

TEST(SqlSelect, SelectAllDistinctIntoRangeAndNames) {
  TTestQuery query;
  TParsed p = Ok("SELECT * FROM t", &query);
  // SELECT * sets DoSelectAll instead of adding columns, and reports "*" as the only field name.
  EXPECT_TRUE(p.S().DoSelectAll);
  EXPECT_EQ(p.S().ColumnList.Count(), 0);
  EXPECT_EQ(Join(query.FieldNames), "*");

  TTestQuery names;
  TParsed q =
      Ok("select distinct a, T.*, t.b, a + c from t where c = 1 and d.e > 0 order by a into Res "
         "for append;",
         &names);
  EXPECT_TRUE(q.S().IsDistinct);
  // "T.*" goes to TableAllFields rather than ColumnList, so a, t.b and a + c are the three
  // columns. The trailing INTO ... FOR APPEND and ";" are accepted.
  EXPECT_EQ(Join(q.S().TableAllFields), "T");
  EXPECT_EQ(q.S().ColumnList.Count(), 3);
  EXPECT_EQ(q.S().IntoTable, "Res");
  // Field names are reported once each, in order of first appearance: a appears in three places
  // but is listed once, and c comes from inside a + c.
  EXPECT_EQ(Join(names.FieldNames), "a|T.*|t.b|c|d.e");
  EXPECT_EQ(Join(names.TableNames), "t");

  TTestQuery rangeQuery;
  // The parameter value holds a single quote, so the check below shows how a parameter's text is
  // rendered.
  rangeQuery.SetParam("hi", "z'z", ftString);
  TParsed r =
      Ok("SELECT * FROM t WHERE a > 0 SET RANGE FOR FIELDS 'a', \"b\" FROM 1, 'x' TO -5.5, :hi "
         "USING INDEX 'idx''s' ORDER BY a",
         &rangeQuery);
  const TUserDefinedRange& range = r.S().UserDefinedRange;
  EXPECT_EQ(Join(range.ForFields), "a|b");
  EXPECT_EQ(Join(range.StartValues), "1|x");
  // Literal bounds lose their quotes, a signed number keeps its sign, and the parameter :hi
  // appears as its value in double quotes. The index name has its doubled quote undone, and the
  // parameter name is listed in Params.
  EXPECT_EQ(Join(range.EndValues), "-5.5|\"z'z\"");
  EXPECT_EQ(range.UsingIndex, "idx's");
  EXPECT_EQ(r.S().OrderByList.Count(), 1);
  EXPECT_EQ(Join(r.S().Params), "hi");
}

}  // namespace
