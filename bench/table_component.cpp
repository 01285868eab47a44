// The table component against SQLite prepared statements doing the same work on the same
// 100,000 records (Code unique-indexed, Grp indexed, a string and a float), both engines in
// this process on files of one temporary directory:
//   insert    Append, field values, Post for every record in one transaction / INSERT
//   find      FindKey on Code at random keys, reading the record / SELECT ... WHERE Code = ?
//   scan      First, then Next to the end in Code order, reading each record / ORDER BY Code
//   filter    Filter "Grp = 123" on a filtered table: First, Next to the end / WHERE Grp = ?
//   refilter  the same, with the filter text set anew before each scan (its preparation)
// Prints each operation's time per pass for both engines and our time as a ratio of SQLite's,
// in processor time of this process (the machine may be shared: waiting for a processor is
// not the engine's cost) and in elapsed time (which also holds the waits for the disk), the
// best of a few passes each.
//
// Usage: bench_table_component [records [passes]]   (100000 and 5 by default)
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorTable.h"
#include "platform/data/Field.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Groups = 1000;  // Grp = i mod Groups
constexpr int FoundGroup = 123;
constexpr int Finds = 10000;
constexpr int FilterReps = 20;

std::string NameOf(int i) {
  return "product " + std::to_string(i);
}

struct TTimes {
  double Cpu = 1e30;
  double Wall = 1e30;
};

// The best processor and elapsed times of passes runs of pass, in seconds.
TTimes BestOf(int passes, const std::function<void()>& pass) {
  TTimes best;
  for (int i = 0; i < passes; ++i) {
    const std::clock_t cpu = std::clock();
    const auto start = Clock::now();
    pass();
    best.Wall = std::min(best.Wall, std::chrono::duration<double>(Clock::now() - start).count());
    best.Cpu = std::min(best.Cpu, static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC);
  }
  return best;
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("wrong result: ") + what);
}

class TOurs {
 public:
  TOurs(const std::string& path, bool create) {
    if (create) bench_support::CreateDatabaseFile(path);
    Db.SetDataBaseName(path);
    Db.SetExclusive(true);
    Db.Open();
    Table.SetDataBase(&Db);
    Table.SetTableName("Items");
    if (create) {
      Table.FieldDefs().Add("Code", ftInteger);
      Table.FieldDefs().Add("Grp", ftInteger);
      Table.FieldDefs().Add("Name", ftString, 30);
      Table.FieldDefs().Add("Qty", ftFloat);
      Table.IndexDefs().Add("ixCode", "Code", ixUnique);
      Table.IndexDefs().Add("ixGrp", "Grp", 0);
      Table.CreateTable();
    }
    Table.SetIndexName("ixCode");
    Table.Open();
    Code = Table.FieldByName("Code");
    Grp = Table.FieldByName("Grp");
    Name = Table.FieldByName("Name");
    Qty = Table.FieldByName("Qty");
  }
  ~TOurs() {
    Table.Close();
    Db.Close();
  }

  void Insert(const std::vector<int>& codes) {
    Db.StartTransaction();
    for (size_t i = 0; i < codes.size(); ++i) {
      Table.Append();
      Code->SetAsInteger(codes[i]);
      Grp->SetAsInteger(static_cast<int64_t>(i % Groups));
      Name->SetAsString(NameOf(static_cast<int>(i)));
      Qty->SetAsFloat(static_cast<double>(i) * 0.5);
      Table.Post();
    }
    Db.Commit();
  }
  // The sum of the codes read, so that nothing is optimised away.
  int64_t ReadRecord() {
    int64_t sum = Code->AsInteger() + Grp->AsInteger();
    sum += static_cast<int64_t>(Name->AsString().size());
    sum += static_cast<int64_t>(Qty->AsFloat());
    return sum;
  }
  int64_t Find(const std::vector<int>& keys) {
    int64_t sum = 0;
    for (int key : keys) {
      Check(Table.FindKey({Variant(key)}), "FindKey");
      sum += ReadRecord();
    }
    return sum;
  }
  int64_t Scan(int64_t& count) {
    int64_t sum = 0;
    count = 0;
    for (Table.First(); !Table.Eof(); Table.Next()) {
      sum += ReadRecord();
      ++count;
    }
    return sum;
  }

  TVorDataBase Db;
  TVorTable Table;
  TField* Code = nullptr;
  TField* Grp = nullptr;
  TField* Name = nullptr;
  TField* Qty = nullptr;
};

class TTheirs {
 public:
  explicit TTheirs(const std::string& path) {
    if (sqlite3_open(path.c_str(), &FDb) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("CREATE TABLE Items (Code INTEGER, Grp INTEGER, Name VARCHAR(30), Qty REAL)");
    Exec("CREATE UNIQUE INDEX ixCode ON Items (Code)");
    Exec("CREATE INDEX ixGrp ON Items (Grp)");
    FInsert = Prepare("INSERT INTO Items VALUES (?, ?, ?, ?)");
    FFind = Prepare("SELECT Code, Grp, Name, Qty FROM Items WHERE Code = ?");
    FScan = Prepare("SELECT Code, Grp, Name, Qty FROM Items ORDER BY Code");
    FWhere = Prepare("SELECT Code, Grp, Name, Qty FROM Items WHERE Grp = ?");
  }
  ~TTheirs() {
    for (sqlite3_stmt* s : {FInsert, FFind, FScan, FWhere}) sqlite3_finalize(s);
    sqlite3_close(FDb);
  }

  void Insert(const std::vector<int>& codes) {
    Exec("BEGIN");
    for (size_t i = 0; i < codes.size(); ++i) {
      const std::string name = NameOf(static_cast<int>(i));
      sqlite3_bind_int(FInsert, 1, codes[i]);
      sqlite3_bind_int(FInsert, 2, static_cast<int>(i % Groups));
      sqlite3_bind_text(FInsert, 3, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_double(FInsert, 4, static_cast<double>(i) * 0.5);
      Check(sqlite3_step(FInsert) == SQLITE_DONE, "INSERT");
      sqlite3_reset(FInsert);
    }
    Exec("COMMIT");
  }
  int64_t Find(const std::vector<int>& keys) {
    int64_t sum = 0;
    for (int key : keys) {
      sqlite3_bind_int(FFind, 1, key);
      Check(sqlite3_step(FFind) == SQLITE_ROW, "SELECT by key");
      sum += ReadRow(FFind);
      sqlite3_reset(FFind);
    }
    return sum;
  }
  int64_t Rows(sqlite3_stmt* statement, int64_t& count) {
    int64_t sum = 0;
    count = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      sum += ReadRow(statement);
      ++count;
    }
    sqlite3_reset(statement);
    return sum;
  }
  int64_t Scan(int64_t& count) { return Rows(FScan, count); }
  int64_t Where(int group, int64_t& count) {
    sqlite3_bind_int(FWhere, 1, group);
    return Rows(FWhere, count);
  }

 private:
  static int64_t ReadRow(sqlite3_stmt* s) {
    int64_t sum = sqlite3_column_int(s, 0) + sqlite3_column_int(s, 1);
    const unsigned char* text = sqlite3_column_text(s, 2);
    sum += static_cast<int64_t>(std::string(reinterpret_cast<const char*>(text)).size());
    sum += static_cast<int64_t>(sqlite3_column_double(s, 3));
    return sum;
  }
  void Exec(const char* sql) {
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(FDb));
    }
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(FDb));
    }
    return statement;
  }

  sqlite3* FDb = nullptr;
  sqlite3_stmt* FInsert = nullptr;
  sqlite3_stmt* FFind = nullptr;
  sqlite3_stmt* FScan = nullptr;
  sqlite3_stmt* FWhere = nullptr;
};

// Times per run of an operation that a pass ran reps times.
void Line(const char* what, const TTimes& ours, const TTimes& theirs, int reps = 1) {
  std::printf("%-28s cpu: ours %9.3f ms sqlite %9.3f ms ratio %5.2f | elapsed ratio %5.2f\n", what,
              ours.Cpu * 1000 / reps, theirs.Cpu * 1000 / reps, ours.Cpu / theirs.Cpu,
              ours.Wall / theirs.Wall);
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  if (records < Groups) {
    std::fprintf(stderr, "at least %d records\n", Groups);
    return 2;
  }
  bench_support::ScratchDir dir("ox-table");
  std::vector<int> codes(static_cast<size_t>(records));
  for (int i = 0; i < records; ++i) codes[static_cast<size_t>(i)] = i;
  std::shuffle(codes.begin(), codes.end(), std::mt19937(11));
  std::vector<int> keys(Finds);
  std::mt19937 gen(13);
  std::uniform_int_distribution<int> pick(0, records - 1);
  for (int& key : keys) key = pick(gen);

  // Each insert pass fills a new pair of files; the last pair stays for the reads.
  int round = 0;
  std::unique_ptr<TOurs> ours;
  std::unique_ptr<TTheirs> theirs;
  const TTimes insertOurs = BestOf(passes, [&] {
    ours.reset();
    ours = std::make_unique<TOurs>(dir.File("items" + std::to_string(round++) + ".vor"), true);
    ours->Insert(codes);
  });
  const TTimes insertTheirs = BestOf(passes, [&] {
    theirs.reset();
    theirs = std::make_unique<TTheirs>(dir.File("items" + std::to_string(round++) + ".db"));
    theirs->Insert(codes);
  });
  std::printf("%d records, best of %d passes\n", records, passes);
  Line("insert (one transaction)", insertOurs, insertTheirs);

  int64_t sumOurs = 0, sumTheirs = 0;
  const TTimes findOurs = BestOf(passes, [&] { sumOurs = ours->Find(keys); });
  const TTimes findTheirs = BestOf(passes, [&] { sumTheirs = theirs->Find(keys); });
  Check(sumOurs == sumTheirs, "find sums");
  std::printf("%d finds:\n", Finds);
  Line("  find by key, record read", findOurs, findTheirs);

  int64_t countOurs = 0, countTheirs = 0;
  const TTimes scanOurs = BestOf(passes, [&] { sumOurs = ours->Scan(countOurs); });
  const TTimes scanTheirs = BestOf(passes, [&] { sumTheirs = theirs->Scan(countTheirs); });
  Check(countOurs == records && countTheirs == records && sumOurs == sumTheirs, "scan");
  Line("ordered scan", scanOurs, scanTheirs);

  // The filtered passes are short: each runs FilterReps times.
  TVorTable& table = ours->Table;
  table.SetFilter("Grp = " + std::to_string(FoundGroup));
  table.SetFiltered(true);
  const TTimes filterOurs = BestOf(passes, [&] {
    for (int i = 0; i < FilterReps; ++i) sumOurs = ours->Scan(countOurs);
  });
  const TTimes filterTheirs = BestOf(passes, [&] {
    for (int i = 0; i < FilterReps; ++i) sumTheirs = theirs->Where(FoundGroup, countTheirs);
  });
  Check(countOurs == records / Groups && countTheirs == countOurs && sumOurs == sumTheirs,
        "filter");
  Line("filtered scan (Grp = 123)", filterOurs, filterTheirs, FilterReps);

  int group = 0;
  const TTimes refilterOurs = BestOf(passes, [&] {
    for (int i = 0; i < FilterReps; ++i) {
      group = (group + 7) % Groups;
      table.SetFilter("Grp = " + std::to_string(group));
      sumOurs = ours->Scan(countOurs);
    }
  });
  const TTimes refilterTheirs = BestOf(passes, [&] {
    for (int i = 0; i < FilterReps; ++i) sumTheirs = theirs->Where(group, countTheirs);
  });
  Check(countOurs == countTheirs && sumOurs == sumTheirs, "refilter");
  Line("filter set anew, scan", refilterOurs, refilterTheirs, FilterReps);
  table.SetFiltered(false);
  return 0;
}
