// Filters over a table of 100,000 records: an equality and a range on indexed fields are
// answered from the indexes, so that only the matching records are read; the same filters
// on unindexed copies of the fields read and evaluate every record. Each iteration prepares
// the filter and walks the passing records (reading each). The counters give the records
// evaluated per preparation and the records read by the walk. Outside an SQL statement the
// passing records follow the current index, which costs a pass over its keys (no record is
// read for it); inside one they come in address order without it. SQLite answering the same
// WHERE through an index in the same process is the yardstick.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "engine/dataset/FilterMgr.h"
#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorDataSet.h"
#include "engine/dataset/VorTable.h"

namespace {

constexpr int Records = 100000;
constexpr int Groups = 1000;  // Grp = i mod Groups: 100 records per group

// The engine side of a dataset, driven directly.
using TFilterDataSet = bench_support::TEngineDataSet;

class TFixture {
 public:
  TFixture() {
    const std::string path = FDir.File("filter.vor");
    bench_support::CreateDatabaseFile(path);
    Db.SetDataBaseName(path);
    Db.SetExclusive(true);
    Db.Open();
    TVorTable table;
    table.SetDataBase(&Db);
    table.SetTableName("Items");
    table.FieldDefs().Add("Code", ftInteger);
    table.FieldDefs().Add("Grp", ftInteger);
    table.FieldDefs().Add("CodeN", ftInteger);
    table.FieldDefs().Add("GrpN", ftInteger);
    table.FieldDefs().Add("Name", ftString, 30);
    table.FieldDefs().Add("Qty", ftFloat);
    table.IndexDefs().Add("ixCode", "Code", ixUnique);
    table.IndexDefs().Add("ixGrp", "Grp", 0);
    table.CreateTable();

    DataSet.SetDataBase(&Db);
    DataSet.SetTableName("Items");
    DataSet.DataSetOpen();
    const std::vector<int> codes = Codes();
    const int code = DataSet.FieldPosition("Code");
    const int grp = DataSet.FieldPosition("Grp");
    const int codeN = DataSet.FieldPosition("CodeN");
    const int grpN = DataSet.FieldPosition("GrpN");
    const int name = DataSet.FieldPosition("Name");
    const int qty = DataSet.FieldPosition("Qty");
    Db.StartTransaction();
    for (int i = 0; i < Records; ++i) {
      const int c = codes[static_cast<size_t>(i)];
      uint8_t* rec = DataSet.RecBuf();
      DataSet.InitRecordBuffer();
      DataSet.DataSetSetFieldDataToRecBufAsVariant(rec, code, c);
      DataSet.DataSetSetFieldDataToRecBufAsVariant(rec, grp, i % Groups);
      DataSet.DataSetSetFieldDataToRecBufAsVariant(rec, codeN, c);
      DataSet.DataSetSetFieldDataToRecBufAsVariant(rec, grpN, i % Groups);
      DataSet.DataSetSetFieldDataToRecBufAsVariant(rec, name, "product " + std::to_string(i));
      DataSet.DataSetSetFieldDataToRecBufAsVariant(rec, qty, i * 0.5);
      DataSet.AddRecord(false);
      if (i % 5000 == 4999) {
        Db.Commit();
        Db.StartTransaction();
      }
    }
    Db.Commit();
    BuildSqlite(codes);
  }
  ~TFixture() {
    sqlite3_close(FSqlite);
    DataSet.CloseDataSet();
    Db.Close();
  }

  sqlite3* Sqlite() { return FSqlite; }

  TVorDataBase Db;
  TFilterDataSet DataSet;

 private:
  static std::vector<int> Codes() {
    std::mt19937 gen(7);
    std::vector<int> codes(Records);
    for (int i = 0; i < Records; ++i) codes[static_cast<size_t>(i)] = i;
    std::shuffle(codes.begin(), codes.end(), gen);
    return codes;
  }
  void Exec(const char* sql) {
    if (sqlite3_exec(FSqlite, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(FSqlite));
    }
  }
  void BuildSqlite(const std::vector<int>& codes) {
    if (sqlite3_open(FDir.File("filter.sqlite").c_str(), &FSqlite) != SQLITE_OK) {
      throw std::runtime_error("sqlite open");
    }
    Exec("CREATE TABLE Items (Code INTEGER, Grp INTEGER, Name TEXT, Qty REAL)");
    Exec("CREATE UNIQUE INDEX ixCode ON Items (Code)");
    Exec("CREATE INDEX ixGrp ON Items (Grp)");
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FSqlite, "INSERT INTO Items VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < Records; ++i) {
      const std::string name = "product " + std::to_string(i);
      sqlite3_bind_int(insert, 1, codes[static_cast<size_t>(i)]);
      sqlite3_bind_int(insert, 2, i % Groups);
      sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 4, i * 0.5);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
    Exec("ANALYZE");
  }

  bench_support::ScratchDir FDir{"ox-filter"};
  sqlite3* FSqlite = nullptr;
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

const char* const FilterTexts[] = {
    "Grp = 123",
    "Code >= 40000 AND Code < 41000",
    "GrpN = 123",
    "CodeN >= 40000 AND CodeN < 41000",
};
const int Matches[] = {Records / Groups, 1000, Records / Groups, 1000};

// Prepares the filter and walks its records, as a filtered dataset is opened and read.
// range(0): the filter; range(1): 1 inside an SQL statement.
void BM_Filter(benchmark::State& state) {
  TFixture& f = Fixture();
  TVorDataSet& ds = f.DataSet;
  const auto which = static_cast<size_t>(state.range(0));
  const bool inQuery = state.range(1) != 0;
  f.Db.SetInQuery(inQuery);
  ds.SetFilter(FilterTexts[which]);
  const int64_t evaluatedBefore = ds.FilterMgr().RecordsEvaluated();
  int64_t visited = 0;
  for (auto _ : state) {
    ds.BeginRead();
    ds.PrepareFilter();
    int64_t n = 0;
    for (bool ok = ds.DataSetFirst(); ok; ok = ds.DataSetNext()) ++n;
    ds.EndAccess();
    if (n != Matches[which]) state.SkipWithError("wrong record count");
    visited += n;
  }
  const auto evaluated = static_cast<double>(ds.FilterMgr().RecordsEvaluated() - evaluatedBefore);
  ds.ResetFilter();
  f.Db.SetInQuery(false);
  state.SetLabel(std::string(FilterTexts[which]) + (inQuery ? " (statement)" : " (dataset)"));
  state.counters["evaluated"] = benchmark::Counter(evaluated, benchmark::Counter::kAvgIterations);
  state.counters["read_walking"] =
      benchmark::Counter(static_cast<double>(visited), benchmark::Counter::kAvgIterations);
}

void BM_SqliteWhere(benchmark::State& state) {
  sqlite3* db = Fixture().Sqlite();
  const auto which = static_cast<size_t>(state.range(0));
  const char* const sql[] = {
      "SELECT Code, Grp, Name, Qty FROM Items WHERE Grp = 123",
      "SELECT Code, Grp, Name, Qty FROM Items WHERE Code >= 40000 AND Code < 41000",
  };
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, sql[which], -1, &select, nullptr);
  for (auto _ : state) {
    int64_t n = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int(select, 0));
      benchmark::DoNotOptimize(sqlite3_column_text(select, 2));
      ++n;
    }
    sqlite3_reset(select);
    if (n != Matches[which]) state.SkipWithError("wrong row count");
  }
  sqlite3_finalize(select);
  state.SetLabel(sql[which]);
}

}  // namespace

BENCHMARK(BM_Filter)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_SqliteWhere)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

BENCHMARK_MAIN();
