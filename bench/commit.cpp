// The cost of a durable commit, against SQLite 3 in rollback-journal mode with
// synchronous=FULL, both in this process on files of one temporary directory: small
// transactions (one record into a table with two indexes, committed), then N records in one
// transaction. Prints the time per commit of each engine and our time as a ratio of SQLite's.
//
// Usage: bench_commit [small-transactions [bulk-records]]   (200 and 100000 by default)
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorTable.h"
#include "platform/data/Field.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string NameOf(int i) {
  return "product " + std::to_string(i * 7919 % 100003);
}

struct TOurs {
  TVorDataBase Db;
  TVorTable Table;

  explicit TOurs(const std::string& path) {
    bench_support::CreateDatabaseFile(path);
    Db.SetDataBaseName(path);
    Db.Open();
    Table.SetDataBase(&Db);
    Table.SetTableName("Items");
    Table.FieldDefs().Add("ID", ftInteger, 0);
    Table.FieldDefs().Add("Name", ftString, 40);
    Table.IndexDefs().Add("ixID", "ID", ixPrimary | ixUnique);
    Table.IndexDefs().Add("ixName", "Name", {});
    Table.CreateTable();
    Table.Open();
  }
  void Insert(int i) { Table.InsertRecord({Variant(i), Variant(NameOf(i))}); }
};

struct TTheirs {
  sqlite3* Db = nullptr;
  sqlite3_stmt* Insert = nullptr;

  explicit TTheirs(const std::string& path) {
    if (sqlite3_open(path.c_str(), &Db) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("PRAGMA journal_mode=DELETE");
    Exec("PRAGMA synchronous=FULL");
    Exec("CREATE TABLE Items (ID INTEGER NOT NULL UNIQUE, Name VARCHAR(40))");
    Exec("CREATE INDEX ixName ON Items(Name)");
    sqlite3_prepare_v2(Db, "INSERT INTO Items VALUES (?, ?)", -1, &Insert, nullptr);
  }
  ~TTheirs() {
    sqlite3_finalize(Insert);
    sqlite3_close(Db);
  }
  void Exec(const char* sql) {
    if (sqlite3_exec(Db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(Db));
    }
  }
  void Row(int i) {
    const std::string name = NameOf(i);
    sqlite3_bind_int(Insert, 1, i);
    sqlite3_bind_text(Insert, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(Insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(Db));
    sqlite3_reset(Insert);
  }
};

void Line(const char* what, double ours, double theirs, int count) {
  std::printf("%-40s ours %9.3f ms  sqlite %9.3f ms  ratio %.2f\n", what, ours * 1000 / count,
              theirs * 1000 / count, ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? std::atoi(argv[1]) : 200;
  const int bulk = argc > 2 ? std::atoi(argv[2]) : 100000;
  // Beside the build, not in a memory-backed /tmp: the syncs are what is measured.
  bench_support::ScratchDir dir("ox-commit", std::filesystem::current_path());
  double ours = 0, theirs = 0;
  {
    TOurs o(dir.File("small.vor"));
    TTheirs t(dir.File("small.db"));
    auto start = Clock::now();
    for (int i = 1; i <= small; ++i) {
      o.Db.StartTransaction();
      o.Insert(i);
      o.Db.Commit();
    }
    ours = Seconds(start);
    start = Clock::now();
    for (int i = 1; i <= small; ++i) {
      t.Exec("BEGIN");
      t.Row(i);
      t.Exec("COMMIT");
    }
    theirs = Seconds(start);
    Line("one record, committed (per commit)", ours, theirs, small);
    // Outside a transaction each insert is a transaction of its own on both sides.
    start = Clock::now();
    for (int i = small + 1; i <= 2 * small; ++i) o.Insert(i);
    ours = Seconds(start);
    start = Clock::now();
    for (int i = small + 1; i <= 2 * small; ++i) t.Row(i);
    theirs = Seconds(start);
    Line("one record, no transaction (per insert)", ours, theirs, small);
  }
  {
    TOurs o(dir.File("bulk.vor"));
    TTheirs t(dir.File("bulk.db"));
    auto start = Clock::now();
    o.Db.StartTransaction();
    for (int i = 1; i <= bulk; ++i) o.Insert(i);
    o.Db.Commit();
    ours = Seconds(start);
    start = Clock::now();
    t.Exec("BEGIN");
    for (int i = 1; i <= bulk; ++i) t.Row(i);
    t.Exec("COMMIT");
    theirs = Seconds(start);
    std::printf("%d records in one transaction: ", bulk);
    Line("(whole transaction)", ours, theirs, 1);
  }
  return 0;
}
