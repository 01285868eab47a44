// Scrolling a table of 100,000 records through the engine dataset: forward by Next and back
// by Prior in index order, and counting a range, per record. The counters give the index
// descents per step: inside one navigation sequence a step moves the cursor to the
// neighbouring key, so only steps into another leaf refresh the path. SQLite walking the same
// rows in the same order (one process, one temporary directory) is the yardstick.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorDataSet.h"
#include "engine/dataset/VorTable.h"
#include "engine/index/DeriveIndexDef.h"
#include "engine/index/IndexItem.h"
#include "engine/tables/TableDef.h"

namespace {

// The codes are 0 to 99999, each used once, so the table holds exactly Records rows in index
// order.
constexpr int Records = 100000;

// The engine side of a dataset, driven directly.
using TScrollDataSet = bench_support::TEngineDataSet;

// Loads one engine database and one SQLite file with identical rows. All benchmarks share it
// through Fixture().
class TFixture {
 public:
  TFixture() {
    const std::string path = FDir.File("scroll.vor");
    bench_support::CreateDatabaseFile(path);
    Db.SetDataBaseName(path);
    Db.SetExclusive(true);
    Db.Open();
    TVorTable table;
    table.SetDataBase(&Db);
    table.SetTableName("Scroll");
    table.FieldDefs().Add("Code", ftInteger);
    table.FieldDefs().Add("Name", ftString, 30);
    table.FieldDefs().Add("Qty", ftFloat);
    // The unique index on Code is the order that every scroll and range below walks.
    table.IndexDefs().Add("ixCode", "Code", ixUnique);
    table.CreateTable();

    DataSet.SetDataBase(&Db);
    DataSet.SetTableName("Scroll");
    DataSet.DataSetOpen();
    // Uses the same seed as BuildSqlite, so record i has code codes[i], name "product i" and
    // quantity i*0.5 in both stores.
    std::mt19937 gen(5);
    std::vector<int> codes(Records);
    for (int i = 0; i < Records; ++i) codes[static_cast<size_t>(i)] = i;
    std::shuffle(codes.begin(), codes.end(), gen);
    Db.StartTransaction();
    const int code = DataSet.FieldPosition("Code");
    const int name = DataSet.FieldPosition("Name");
    const int qty = DataSet.FieldPosition("Qty");
    for (int i = 0; i < Records; ++i) {
      // Each record is filled into the dataset's record buffer field by field, then stored by
      // AddRecord.
      DataSet.InitRecordBuffer();
      DataSet.DataSetSetFieldDataToRecBufAsVariant(DataSet.RecBuf(), code,
                                                   codes[static_cast<size_t>(i)]);
      DataSet.DataSetSetFieldDataToRecBufAsVariant(DataSet.RecBuf(), name,
                                                   "product " + std::to_string(i));
      DataSet.DataSetSetFieldDataToRecBufAsVariant(DataSet.RecBuf(), qty, i * 0.5);
      DataSet.AddRecord(false);
      // Commits in batches at i = 4999, 9999, …, 99999, giving 20 transactions of 5000 records.
      // The commit after the loop closes the transaction opened after the last batch.
      if (i % 5000 == 4999) {
        Db.Commit();
        Db.StartTransaction();
      }
    }
    Db.Commit();
    BuildSqlite();
  }
  // FDir is declared after Db and DataSet, so it is destroyed before them. Both stores must
  // therefore be closed here, before their directory is removed.
  ~TFixture() {
    sqlite3_close(FSqlite);
    DataSet.CloseDataSet();
    Db.Close();
  }

  // The counter is cumulative over the tree's life, so every benchmark reads it before and after a
  // pass and uses the difference.
  int64_t Descents() { return DataSet.IndexMgr().CurrentIndex().Tree().Descents(); }
  sqlite3* Sqlite() { return FSqlite; }

  TVorDataBase Db;
  TScrollDataSet DataSet;

 private:
  void Exec(const char* sql) {
    if (sqlite3_exec(FSqlite, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(FSqlite));
    }
  }
  // The SQLite copy is built in one transaction from the same shuffled codes, with a unique index
  // on Code to match the engine table.
  void BuildSqlite() {
    if (sqlite3_open(FDir.File("scroll.sqlite").c_str(), &FSqlite) != SQLITE_OK) {
      throw std::runtime_error("sqlite open");
    }
    Exec("CREATE TABLE Scroll (Code INTEGER, Name TEXT, Qty REAL)");
    Exec("CREATE UNIQUE INDEX ixCode ON Scroll (Code)");
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FSqlite, "INSERT INTO Scroll VALUES (?, ?, ?)", -1, &insert, nullptr);
    std::mt19937 gen(5);
    std::vector<int> codes(Records);
    for (int i = 0; i < Records; ++i) codes[static_cast<size_t>(i)] = i;
    std::shuffle(codes.begin(), codes.end(), gen);
    for (int i = 0; i < Records; ++i) {
      const std::string name = "product " + std::to_string(i);
      sqlite3_bind_int(insert, 1, codes[static_cast<size_t>(i)]);
      sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 3, i * 0.5);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
  }

  // Initialised before the constructor body runs, so FDir.File can be used there.
  bench_support::ScratchDir FDir{"ox-scroll"};
  sqlite3* FSqlite = nullptr;
};

// Built on first use, before the first timed loop starts. The 100,000-record load is therefore
// paid once and not inside any measurement.
TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// Per-record figures of one pass; descents after the first step.
void Report(benchmark::State& state, int64_t steps, int64_t descents) {
  // Counting records as items makes the reported throughput per record, not per pass.
  state.SetItemsProcessed(steps);
  // kAvgIterations divides the total by the iteration count. For example, 3 passes with 300
  // descents in all report 100 descents per pass.
  state.counters["descents_after_first"] =
      benchmark::Counter(static_cast<double>(descents), benchmark::Counter::kAvgIterations);
  // kIsRate divides the steps by the elapsed time, and kInvert turns that into time per record.
  state.counters["per_record"] = benchmark::Counter(
      static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Forward by Next, each step in its own read bracket (the table lock and header read of a
// single step), inside one navigation sequence.
void BM_ScrollNext(benchmark::State& state) {
  TFixture& f = Fixture();
  TVorDataSet& ds = f.DataSet;
  // With argument 1 the whole pass runs inside one read bracket. With 0 each step takes its own.
  const bool oneBracket = state.range(0) != 0;
  int64_t steps = 0;
  int64_t descents = 0;
  for (auto _ : state) {
    if (oneBracket) ds.BeginRead();
    ds.BeginNavigation(1);
    bool ok = ds.DataSetFirst();
    // Read after DataSetFirst, so the descent that positions on the first key is left out of the
    // count.
    const int64_t start = f.Descents();
    int64_t n = 0;
    while (ok) {
      ++n;
      ok = ds.DataSetNext();
    }
    descents += f.Descents() - start;
    ds.EndNavigation();
    if (oneBracket) ds.EndAccess();
    // Every pass must see all Records rows; otherwise the run is marked failed.
    if (n != Records) state.SkipWithError("wrong record count");
    steps += n;
  }
  Report(state, steps, descents);
}

void BM_ScrollPrior(benchmark::State& state) {
  TFixture& f = Fixture();
  TVorDataSet& ds = f.DataSet;
  const bool oneBracket = state.range(0) != 0;
  int64_t steps = 0;
  int64_t descents = 0;
  for (auto _ : state) {
    if (oneBracket) ds.BeginRead();
    ds.BeginNavigation(1);
    // Mirrors BM_ScrollNext, from the last key backwards.
    bool ok = ds.DataSetLast();
    const int64_t start = f.Descents();
    int64_t n = 0;
    while (ok) {
      ++n;
      ok = ds.DataSetPrior();
    }
    descents += f.Descents() - start;
    ds.EndNavigation();
    if (oneBracket) ds.EndAccess();
    if (n != Records) state.SkipWithError("wrong record count");
    steps += n;
  }
  Report(state, steps, descents);
}

// Forward with the read-ahead buffer, as a resynchronisation fills the framework's ring.
void BM_ScrollNextReadAhead(benchmark::State& state) {
  TFixture& f = Fixture();
  TVorDataSet& ds = f.DataSet;
  // Read-ahead stays on only for this benchmark and is switched off after its loop, because the
  // other benchmarks share the fixture's dataset.
  ds.SetReadAheadEnabled(true);
  ds.SetReadAheadCount(static_cast<int32_t>(state.range(0)));
  int64_t steps = 0;
  int64_t descents = 0;
  for (auto _ : state) {
    ds.BeginNavigation(1);
    bool ok = ds.DataSetFirst();
    const int64_t start = f.Descents();
    int64_t n = 0;
    while (ok) {
      ++n;
      ok = ds.DataSetNext();
    }
    descents += f.Descents() - start;
    ds.EndNavigation();
    if (n != Records) state.SkipWithError("wrong record count");
    steps += n;
  }
  ds.SetReadAheadEnabled(false);
  Report(state, steps, descents);
}

// The record count of a range over half the table: the first count finds both ends, the
// others take them from the cache (each costs the bracket's header read).
void BM_RangeCount(benchmark::State& state) {
  TFixture& f = Fixture();
  TVorDataSet& ds = f.DataSet;
  // RangeRecBuf(0) holds the low end and RangeRecBuf(1) the high end. With Records = 100000 the
  // range covers codes 25000 to 74999, which is 50000 = Records/2 records.
  ds.ResetRange();
  const int code = ds.FieldPosition("Code");
  ds.DataSetSetFieldDataToRecBufAsVariant(ds.RangeRecBuf(0), code, Records / 4);
  ds.DataSetSetFieldDataToRecBufAsVariant(ds.RangeRecBuf(1), code, Records / 4 * 3 - 1);
  ds.SetRangeActive(true);
  // The first count runs before the timed loop. It checks the result and takes the searches for
  // both ends out of the measurement.
  if (ds.DataSetRecordCount() != Records / 2) state.SkipWithError("wrong range count");
  // The descents are counted across all timed counts, so they show whether later counts search the
  // tree at all.
  const int64_t start = f.Descents();
  int64_t counts = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ds.DataSetRecordCount());
    ++counts;
  }
  // Switched off so that later benchmarks on the shared dataset scroll the whole table.
  ds.SetRangeActive(false);
  state.counters["descents"] = static_cast<double>(f.Descents() - start);
  state.SetItemsProcessed(counts);
}

// Setting the range anew before each count: both ends are found by a search.
void BM_RangeCountFirst(benchmark::State& state) {
  TFixture& f = Fixture();
  TVorDataSet& ds = f.DataSet;
  ds.ResetRange();
  const int code = ds.FieldPosition("Code");
  ds.DataSetSetFieldDataToRecBufAsVariant(ds.RangeRecBuf(0), code, Records / 4);
  ds.DataSetSetFieldDataToRecBufAsVariant(ds.RangeRecBuf(1), code, Records / 4 * 3 - 1);
  int64_t counts = 0;
  for (auto _ : state) {
    // Activating the range again before each count makes both ends be found by a search inside the
    // timed loop.
    ds.SetRangeActive(true);
    if (ds.DataSetRecordCount() != Records / 2) state.SkipWithError("wrong range count");
    ++counts;
  }
  ds.SetRangeActive(false);
  state.SetItemsProcessed(counts);
}

// Forward through the framework: the table component's Next, one fetch per step at the
// edge of its ring of buffers.
void BM_TableNext(benchmark::State& state) {
  TFixture& f = Fixture();
  // A separate table component on the fixture's database, so it navigates through the framework's
  // own record buffers.
  TVorTable table;
  table.SetDataBase(&f.Db);
  table.SetTableName("Scroll");
  table.Open();
  int64_t steps = 0;
  int64_t descents = 0;
  for (auto _ : state) {
    table.First();
    const int64_t start = table.IndexMgr().CurrentIndex().Tree().Descents();
    int64_t n = 0;
    int64_t wrongRecNo = 0;
    while (!table.Eof()) {
      ++n;
      // RecNo is expected to equal the 1-based position reached by Next.
      if (table.RecNo() != n) ++wrongRecNo;
      table.Next();
    }
    descents += table.IndexMgr().CurrentIndex().Tree().Descents() - start;
    if (wrongRecNo != 0) state.SkipWithError("wrong record numbers");
    if (n != Records) state.SkipWithError("wrong record count");
    steps += n;
  }
  table.Close();
  Report(state, steps, descents);
}

void BM_SqliteScroll(benchmark::State& state) {
  sqlite3* db = Fixture().Sqlite();
  sqlite3_stmt* select = nullptr;
  // Prepared once. Each pass steps the statement through all rows and then resets it.
  sqlite3_prepare_v2(db, "SELECT Code, Name, Qty FROM Scroll ORDER BY Code", -1, &select, nullptr);
  int64_t steps = 0;
  for (auto _ : state) {
    int64_t n = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int(select, 0));
      benchmark::DoNotOptimize(sqlite3_column_text(select, 1));
      benchmark::DoNotOptimize(sqlite3_column_double(select, 2));
      ++n;
    }
    // Resetting rewinds the statement, so the next iteration scans from the first row again.
    sqlite3_reset(select);
    if (n != Records) state.SkipWithError("wrong row count");
    steps += n;
  }
  sqlite3_finalize(select);
  state.SetItemsProcessed(steps);
  state.counters["per_record"] = benchmark::Counter(
      static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SqliteScrollBack(benchmark::State& state) {
  sqlite3* db = Fixture().Sqlite();
  sqlite3_stmt* select = nullptr;
  // The descending order mirrors BM_ScrollPrior.
  sqlite3_prepare_v2(db, "SELECT Code, Name, Qty FROM Scroll ORDER BY Code DESC", -1, &select,
                     nullptr);
  int64_t steps = 0;
  for (auto _ : state) {
    int64_t n = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int(select, 0));
      benchmark::DoNotOptimize(sqlite3_column_text(select, 1));
      benchmark::DoNotOptimize(sqlite3_column_double(select, 2));
      ++n;
    }
    sqlite3_reset(select);
    if (n != Records) state.SkipWithError("wrong row count");
    steps += n;
  }
  sqlite3_finalize(select);
  state.SetItemsProcessed(steps);
  state.counters["per_record"] = benchmark::Counter(
      static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same range counted by SQLite through its index.
void BM_SqliteRangeCount(benchmark::State& state) {
  sqlite3* db = Fixture().Sqlite();
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Scroll WHERE Code BETWEEN ? AND ?", -1, &count,
                     nullptr);
  // The same bounds as the engine's range. BETWEEN includes both ends, so 50000 rows are expected.
  sqlite3_bind_int(count, 1, Records / 4);
  sqlite3_bind_int(count, 2, Records / 4 * 3 - 1);
  int64_t counts = 0;
  for (auto _ : state) {
    if (sqlite3_step(count) != SQLITE_ROW || sqlite3_column_int(count, 0) != Records / 2) {
      state.SkipWithError("wrong range count");
    }
    sqlite3_reset(count);
    ++counts;
  }
  sqlite3_finalize(count);
  state.SetItemsProcessed(counts);
}

}  // namespace

// Each pass walks 100,000 records, so three fixed iterations are run for each bracket mode.
BENCHMARK(BM_ScrollNext)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollPrior)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
// The read-ahead count, 10 or 100, reaches the benchmark as state.range(0).
BENCHMARK(BM_ScrollNextReadAhead)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
// Range counts are short, so the library chooses the iteration count.
BENCHMARK(BM_RangeCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeCountFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteRangeCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableNext)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteScroll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteScrollBack)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
