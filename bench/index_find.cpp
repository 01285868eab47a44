// A random find of a present key by a unique integer index at 10^4 and 10^6 keys: our index
// tree over a database file (index interface through the page cache) against SQLite's look-up
// through a unique index, both at their default cache sizes and in one process. Every find of
// ours ends on the entry and reads its record address; every SQLite find steps a prepared
// "SELECT rowid ... WHERE id = ?" to its row, which the unique index answers alone. Each
// database is built and then searched by a connection that opened it afresh. The summary
// after the table gives, in processor time, ours / SQLite at each size and each engine's growth
// from 10^4 to 10^6.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchTree.h"

namespace {

using bench_tree::TBenchTree;
using bench_tree::TScratchFile;

constexpr int ProbeCount = 1 << 16;

// Keys 0, 2, 4, ... inserted in random order; probes are present keys in random order.
std::vector<int32_t> Keys(int count) {
  std::vector<int32_t> keys(static_cast<size_t>(count));
  std::iota(keys.begin(), keys.end(), 0);
  for (int32_t& k : keys) k *= 2;
  std::mt19937 random(12345);
  std::shuffle(keys.begin(), keys.end(), random);
  return keys;
}

std::vector<int32_t> Probes(int count) {
  std::mt19937 random(777);
  std::uniform_int_distribution<int32_t> pick(0, count - 1);
  std::vector<int32_t> probes(ProbeCount);
  for (int32_t& p : probes) p = pick(random) * 2;
  return probes;
}

TScratchFile& Dir() {
  static TScratchFile dir;
  return dir;
}

// Nanoseconds per find by benchmark name, for the summary.
std::map<std::string, double>& Results() {
  static std::map<std::string, double> results;
  return results;
}

TBenchTree& OurTree(int count) {
  static std::map<int, std::unique_ptr<TBenchTree>> trees;
  auto& tree = trees[count];
  if (!tree) {
    tree = std::make_unique<TBenchTree>(true, Dir(), "find" + std::to_string(count) + ".vor");
    for (int32_t k : Keys(count)) tree->Insert(k);
    // Finds run as in a database opened afresh, with the page cache that its size gets.
    tree->Reopen();
  }
  return *tree;
}

class TSqliteTable {
 public:
  explicit TSqliteTable(int count) {
    const std::string path = Dir().Path("find" + std::to_string(count) + ".sqlite");
    if (sqlite3_open(path.c_str(), &FDb) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("PRAGMA synchronous=OFF");
    Exec("CREATE TABLE t(id INTEGER, v INTEGER)");
    Exec("CREATE UNIQUE INDEX t_id ON t(id)");
    sqlite3_stmt* insert = Prepare("INSERT INTO t(id, v) VALUES(?, ?)");
    Exec("BEGIN");
    for (int32_t k : Keys(count)) {
      sqlite3_bind_int(insert, 1, k);
      sqlite3_bind_int(insert, 2, k * 8 + 8);
      if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
      sqlite3_reset(insert);
    }
    Exec("COMMIT");
    sqlite3_finalize(insert);
    sqlite3_close(FDb);
    if (sqlite3_open(path.c_str(), &FDb) != SQLITE_OK) throw std::runtime_error("sqlite open");
    FFind = Prepare("SELECT rowid FROM t WHERE id = ?");
  }
  ~TSqliteTable() {
    sqlite3_finalize(FFind);
    sqlite3_close(FDb);
  }
  bool Find(int32_t key) {
    sqlite3_bind_int(FFind, 1, key);
    const bool found = sqlite3_step(FFind) == SQLITE_ROW && sqlite3_column_int64(FFind, 0) > 0;
    sqlite3_reset(FFind);
    return found;
  }
  void Exec(const char* sql) {
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("sqlite: ") + sql);
    }
  }

 private:
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(FDb, sql, -1, &st, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("sqlite prepare: ") + sql);
    }
    return st;
  }

  sqlite3* FDb = nullptr;
  sqlite3_stmt* FFind = nullptr;
};

TSqliteTable& SqliteTable(int count) {
  static std::map<int, std::unique_ptr<TSqliteTable>> tables;
  auto& table = tables[count];
  if (!table) table = std::make_unique<TSqliteTable>(count);
  return *table;
}

template <typename Find>
void RunFinds(benchmark::State& state, const char* engine, Find&& find) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<int32_t> probes = Probes(count);
  size_t next = 0;
  int64_t missing = 0;
  int64_t done = 0;
  // Processor time rather than wall time: the machine is shared, and both engines' reads of
  // the file (system time) count in it.
  const std::clock_t start = std::clock();
  for (auto _ : state) {
    missing += find(probes[next]) ? 0 : 1;
    next = (next + 1) % probes.size();
    ++done;
  }
  const double ns = 1e9 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  if (missing != 0) state.SkipWithError("a present key was not found");
  Results()[std::string(engine) + "/" + std::to_string(count)] = ns / static_cast<double>(done);
  state.SetItemsProcessed(done);
}

void BM_OurFind(benchmark::State& state) {
  TBenchTree& tree = OurTree(static_cast<int>(state.range(0)));
  state.counters["depth"] = tree.Depth();
  RunFinds(state, "ours", [&](int32_t key) { return tree.Find(key); });
}
BENCHMARK(BM_OurFind)->Arg(10000)->Arg(1000000)->Unit(benchmark::kNanosecond);

void BM_SqliteFind(benchmark::State& state) {
  TSqliteTable& table = SqliteTable(static_cast<int>(state.range(0)));
  // One read transaction around the finds, as ours take no lock per find either.
  table.Exec("BEGIN");
  RunFinds(state, "sqlite", [&](int32_t key) { return table.Find(key); });
  table.Exec("COMMIT");
}
BENCHMARK(BM_SqliteFind)->Arg(10000)->Arg(1000000)->Unit(benchmark::kNanosecond);

void PrintSummary() {
  auto& r = Results();
  auto at = [&](const char* engine, int count) {
    auto it = r.find(std::string(engine) + "/" + std::to_string(count));
    return it == r.end() ? 0.0 : it->second;
  };
  for (int count : {10000, 1000000}) {
    const double ours = at("ours", count);
    const double sqlite = at("sqlite", count);
    if (ours > 0 && sqlite > 0) {
      std::printf("find at %7d keys: ours %7.0f ns, SQLite %7.0f ns, ours / SQLite %.2f\n", count,
                  ours, sqlite, ours / sqlite);
    }
  }
  for (const char* engine : {"ours", "sqlite"}) {
    const double small = at(engine, 10000);
    const double large = at(engine, 1000000);
    if (small > 0 && large > 0) {
      std::printf("growth 10^4 -> 10^6 keys, %-6s %.2f\n", engine, large / small);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
