// Parsing N typical statements (a join with WHERE, GROUP BY and ORDER BY, about 300
// characters each, every one with other constants) into the statement model, against
// SQLite 3 compiling the same texts with sqlite3_prepare_v2 over the same two tables, in one
// run. Ours: scanner, parser, statement model and the names reported to a query component.
// SQLite: prepare and finalize (its parser, name resolution and code generation).
//
// Usage: bench_sql_parser [N [rounds]]   (N defaults to 10000, rounds to 5; the best round
// of each counts)
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/sql/SqlStatement.h"
#include "engine/sql/grammar/SqlParseHost.h"
#include "engine/sql/grammar/SqlTextParser.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each text differs in three constants; for i = 3: DanieID = 4, Kalorie > 3.5, and LIKE 'M3%' (%%
// prints one %).
std::vector<std::string> MakeStatements(int n) {
  std::vector<std::string> statements;
  statements.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // 512 bytes leaves room for the roughly 300-character text; snprintf would cut a longer one.
    char text[512];
    std::snprintf(text, sizeof text,
                  "SELECT P.OpisProduktu, SUM(P.Kalorie * S.IloscProd / 100) AS Kalorie, "
                  "SUM(P.Bialko * S.IloscProd / 100) AS Bialko, COUNT(*) AS Ile "
                  "FROM SkladDania S INNER JOIN Produkty P ON S.ProduktID = P.ProduktID "
                  "WHERE S.DanieID = %d AND P.Kalorie > %d.5 AND P.OpisProduktu LIKE 'M%d%%' "
                  "GROUP BY P.OpisProduktu ORDER BY P.OpisProduktu DESC",
                  i + 1, i % 700, i % 10);
    statements.emplace_back(text);
  }
  return statements;
}

// The query component's side of a parse: every name kept once.
class TNameKeeper : public TSqlParseHost {
 public:
  // A repeated name is reported again by each reference, but kept only once.
  void AddSQLFieldName(const std::string& name) override { Keep(FieldNames, name); }
  void AddSQLTableName(const std::string& name) override { Keep(TableNames, name); }
  // The statements contain no parameters, so both parameter questions answer false.
  bool ParamAsField(const std::string&, std::string&) override { return false; }
  bool ParamValue(const std::string&, TSqlParamValue&) override { return false; }

 private:
  static void Keep(std::vector<std::string>& names, const std::string& name) {
    // Linear search, cheap for the handful of names one statement has.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::vector<std::string> FieldNames, TableNames;
};

double ParseOurs(const std::vector<std::string>& statements) {
  const Clock::time_point start = Clock::now();
  size_t columns = 0;
  for (const std::string& sql : statements) {
    // A fresh host, model and parser for every text, so construction is timed and names do not
    // pile up across statements.
    TNameKeeper query;
    TSqlStatement statement;
    TSqlTextParser parser(statement, &query, sql, "");
    // A non-zero result from Parse is a syntax error, and its text is thrown.
    if (parser.Parse() != 0) throw std::runtime_error("ours: " + parser.SyntaxErrorText());
    columns += static_cast<size_t>(statement.ColumnList.Count());
  }
  // Each statement selects four columns (OpisProduktu, two SUMs, COUNT), so the total must be 4 ×
  // N; this catches a parse that succeeds but builds the wrong model.
  if (columns != statements.size() * 4) throw std::runtime_error("ours: wrong column count");
  return Seconds(start);
}

double PrepareSqlite(sqlite3* db, const std::vector<std::string>& statements) {
  const Clock::time_point start = Clock::now();
  for (const std::string& sql : statements) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
    // Each statement is finalized right away, so only one compiled statement exists at a time.
    sqlite3_finalize(stmt);
  }
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? atoi(argv[2]) : 5;
  if (n <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: bench_sql_parser [N [rounds]]\n");
    return 2;
  }
  try {
    const std::vector<std::string> statements = MakeStatements(n);
    size_t chars = 0;
    for (const std::string& s : statements) chars += s.size();

    sqlite3* db = nullptr;
    // The tables must exist, because prepare resolves table and column names and fails on unknown
    // ones.
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) throw std::runtime_error("sqlite open");
    const char* schema =
        "CREATE TABLE SkladDania (DanieID INTEGER, ProduktID INTEGER, IloscProd REAL);"
        "CREATE TABLE Produkty (ProduktID INTEGER PRIMARY KEY, OpisProduktu TEXT, "
        "Kalorie REAL, Bialko REAL, Tluszcz REAL, Weglowodany REAL);";
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite schema: ") + sqlite3_errmsg(db));

    // Starting high lets the first round's time replace it.
    double ours = 1e9, theirs = 1e9;
    for (int r = 0; r < rounds; ++r) {
      // The two engines alternate within each round, and the fastest round of each is kept.
      ours = std::min(ours, ParseOurs(statements));
      theirs = std::min(theirs, PrepareSqlite(db, statements));
    }
    sqlite3_close(db);

    std::printf("%d statements, %.0f characters each on average, best of %d rounds\n", n,
                static_cast<double>(chars) / n, rounds);
    std::printf("  ours   (TSqlTextParser::Parse)  %9.0f statements/s  %8.2f us each\n", n / ours,
                ours * 1e6 / n);
    std::printf("  SQLite (sqlite3_prepare_v2)     %9.0f statements/s  %8.2f us each\n", n / theirs,
                theirs * 1e6 / n);
    // Time ratio SQLite/ours, which equals the throughput ratio ours/SQLite; above 1 means ours is
    // faster.
    std::printf("  ours / SQLite                   %9.2f\n", theirs / ours);
  } catch (const std::exception& e) {
    // A syntax error, a wrong column count or any SQLite failure ends here with status 1.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
