// A compiled expression against SQLite 3 evaluating the same condition:
//   Price * 1.23 + Qty DIV 2 > 100 AND Name LIKE 'A%'
// over the same N rows held in memory. Ours is compiled once from its text by the
// expression parser and evaluated row by row through a row provider; SQLite runs
// SELECT count(*) ... WHERE over an in-memory table. Both counts must agree. The time to
// compile the text is measured too (against SQLite preparing its statement).
//
// Usage: bench_expr_eval [N]   (N defaults to 1000000).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/sql/expr/ExprSources.h"
#include "engine/sql/expr/MainExpr.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall time since start on the steady clock, in seconds; callers scale it to microseconds or
// nanoseconds and divide by their count.
double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Parallel columns: index i in all three vectors is row i, and the row count is taken from Price's
// size.
struct TRows {
  std::vector<double> Price;
  std::vector<int32_t> Qty;
  std::vector<std::string> Name;
};

// Names of 12 to 40 characters, a fifth of them starting with "A".
TRows MakeRows(int n) {
  // A fixed seed gives every run the same rows, so both engines' counts can be compared. Price
  // falls in 0.00 to 199.99 and Qty in 0 to 99.
  std::mt19937 rng(42);
  TRows r;
  for (int i = 0; i < n; ++i) {
    r.Price.push_back(static_cast<double>(rng() % 20000) / 100.0);
    r.Qty.push_back(static_cast<int32_t>(rng() % 100));
    // Length is 12 plus 0 to 28, so 12 to 40 characters.
    std::string name(12 + rng() % 29, 'x');
    // Only the first character can be a capital, chosen from five letters, so about one name in
    // five matches LIKE 'A%'.
    name[0] = "ABCDE"[rng() % 5];
    for (size_t k = 1; k < name.size(); ++k) name[k] = static_cast<char>('a' + rng() % 26);
    r.Name.push_back(std::move(name));
  }
  return r;
}

// Declared ahead because TColumn's accessors read the owner's Rows and Row, defined below.
class TRowSet;

// A column of the rows, read at the row set's current row.
class TColumn : public TExprField {
 public:
  // The type code is only passed back by DataType; column picks which vector AsFloat reads.
  TColumn(TRowSet* owner, int type, int column) : FOwner(owner), FType(type), FColumn(column) {}
  bool IsNull() const override { return false; }
  std::string AsString() const override;
  double AsFloat() const override;
  int32_t AsInteger() const override;
  bool AsBoolean() const override { return false; }
  int DataType() const override { return FType; }
  int Size() const override { return 40; }
  TExprDataSet* DataSet() const override;

 private:
  TRowSet* FOwner;
  int FType;
  int FColumn;
};

class TRowSet : public TExprDataSet {
 public:
  explicit TRowSet(const TRows& rows)
      : Rows(rows), FPrice(this, 6, 0), FQty(this, 3, 1), FName(this, 1, 2) {}
  // Only these three exact uppercase names resolve; any other name gives null.
  TExprField* FindField(const std::string& name) override {
    if (name == "PRICE") return &FPrice;
    if (name == "QTY") return &FQty;
    if (name == "NAME") return &FName;
    return nullptr;
  }

  // Held by reference, so the TRows passed in must outlive this row set; Row is the cursor that
  // Ours advances.
  const TRows& Rows;
  size_t Row = 0;

 private:
  TColumn FPrice, FQty, FName;
};

// Each accessor reads the owner's current Row without a bounds check, so Row must stay below the
// row count while the expression is evaluated.
std::string TColumn::AsString() const {
  return FOwner->Rows.Name[FOwner->Row];
}
// Column 0 reads Price; any other column reads Qty widened to double.
double TColumn::AsFloat() const {
  return FColumn == 0 ? FOwner->Rows.Price[FOwner->Row] : FOwner->Rows.Qty[FOwner->Row];
}
int32_t TColumn::AsInteger() const {
  return FOwner->Rows.Qty[FOwner->Row];
}
TExprDataSet* TColumn::DataSet() const {
  return FOwner;
}

class THost : public TExprHost {
 public:
  explicit THost(TRowSet* rows) : FRows(rows) {}
  TExprDataSet* DataSetByName(const std::string& name) override {
    // Only the data set name "T" resolves; any other gives null.
    return name == "T" ? FRows : nullptr;
  }

 private:
  TRowSet* FRows;
};

// SQLite's query below writes qty / 2, which on two INTEGER operands truncates (7 / 2 is 3);
// main's comparison of the two counts checks that both texts select the same rows.
const char* const Condition = "T.Price * 1.23 + T.Qty DIV 2 > 100 AND T.Name LIKE 'A%'";
// Used by both compile loops, so the two per-compilation averages cover the same number of runs.
constexpr int Compilations = 20000;

// Microseconds per compilation of the condition's text.
double CompileMicroseconds(const TRows& rows) {
  TRowSet set(rows);
  THost host(&set);
  TMainExpr expr(&host, &set);
  auto start = Clock::now();
  for (int i = 0; i < Compilations; ++i) expr.ParseExpression(Condition);
  return Seconds(start) * 1e6 / Compilations;
}

int64_t Ours(const TRows& rows, double& seconds) {
  TRowSet set(rows);
  THost host(&set);
  TMainExpr expr(&host, &set);
  // Parsed once before the clock starts, so only the row loop is timed.
  expr.ParseExpression(Condition);
  const TExpression& e = *expr.Expression;
  int64_t count = 0;
  auto start = Clock::now();
  // Advancing set.Row moves every column at once, so each GetAsBoolean sees the next row.
  for (set.Row = 0; set.Row < rows.Price.size(); ++set.Row)
    if (e.GetAsBoolean()) ++count;
  seconds = Seconds(start);
  return count;
}

int64_t Sqlite(const TRows& rows, double& seconds, double& prepareMicroseconds) {
  sqlite3* db = nullptr;
  // An in-memory database keeps file I/O out of both the load and the timed query.
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) throw std::runtime_error("sqlite open");
  auto exec = [&](const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  };
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
    return st;
  };
  exec("CREATE TABLE t (price REAL, qty INTEGER, name TEXT)");
  exec("PRAGMA case_sensitive_like = ON");  // our LIKE is case-sensitive
  // One transaction around all inserts, instead of a commit per row.
  exec("BEGIN");
  sqlite3_stmt* ins = prepare("INSERT INTO t VALUES (?, ?, ?)");
  for (size_t i = 0; i < rows.Price.size(); ++i) {
    sqlite3_bind_double(ins, 1, rows.Price[i]);
    sqlite3_bind_int(ins, 2, rows.Qty[i]);
    // SQLITE_STATIC means the text is not copied; rows is const and outlives the step and reset
    // that use it.
    sqlite3_bind_text(ins, 3, rows.Name[i].data(), static_cast<int>(rows.Name[i].size()),
                      SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
    // Reset rewinds the statement for the next row; the next loop pass rebinds all three
    // parameters.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  exec("COMMIT");
  const char* const query =
      "SELECT count(*) FROM t WHERE price * 1.23 + qty / 2 > 100 AND name LIKE 'A%'";
  auto prepareStart = Clock::now();
  // Each statement is prepared and finalized at once, so this loop times preparation alone.
  for (int i = 0; i < Compilations; ++i) sqlite3_finalize(prepare(query));
  prepareMicroseconds = Seconds(prepareStart) * 1e6 / Compilations;
  auto start = Clock::now();
  sqlite3_stmt* st = prepare(query);
  // The timed span covers one prepare and the single step that scans all rows; no result row gives
  // -1, which never equals our count.
  int64_t count = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  seconds = Seconds(start);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // atoi gives 0 on non-numeric input, and max lifts it to 1, so the per-row divisions never
    // divide by zero.
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
    const TRows rows = MakeRows(n);
    double ours = 0, theirs = 0, theirPrepare = 0;
    double ourCompile = CompileMicroseconds(rows);
    int64_t ourCount = Ours(rows, ours);
    int64_t theirCount = Sqlite(rows, theirs, theirPrepare);
    std::printf(
        "%d rows: ours %.1f ns/row (%lld pass), SQLite %s %.1f ns/row (%lld pass), "
        "ratio %.2f\n",
        n, ours * 1e9 / n, static_cast<long long>(ourCount), sqlite3_libversion(), theirs * 1e9 / n,
        static_cast<long long>(theirCount), ours / theirs);
    std::printf("compiling the text: ours %.2f us, SQLite prepare %.2f us (whole statement)\n",
                ourCompile, theirPrepare);
    // Exit status 0 when the counts agree, 1 when they differ, 2 on an exception.
    return ourCount == theirCount ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 2;
  }
}
