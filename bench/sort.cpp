// Sorting N rows of (integer, 40-character string, float) by the string, then the integer:
// the SQL processor's sort lists over its result sets, in memory and in mapped temporary
// files, against std::sort and std::stable_sort of the same rows and against SQLite 3
// ORDER BY over the same data, all in one run. Every method must produce the same order.
//
// Ours: copy the two key columns of every row into a sort list, sort it, put the result set
// in its order, then read every row in that order (what a query does for ORDER BY and
// presents afterwards). SQLite: run the ORDER BY query and read every row.
//
// Usage: bench_sort [N]   (N defaults to 1000000)
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/sql/ResultSet.h"
#include "engine/sql/SortList.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed seconds since start on the monotonic clock; each phase takes a fresh start just before
// it, so setup outside the phase is not counted.
double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One generated row; the same vector feeds every method, so all of them sort identical input.
struct TRow {
  int32_t Id;
  std::string Name;
  double Price;
};

// Ids are a shuffled 1..n, so no two rows compare equal and the order is total; that is why
// std::sort and std::stable_sort must yield the same sequence as every other method.
bool RowLess(const TRow& a, const TRow& b) {
  return a.Name != b.Name ? a.Name < b.Name : a.Id < b.Id;
}

// Ids in random order; names of 40 characters, about two rows per name.
std::vector<TRow> MakeRows(int n) {
  // A fixed seed gives the same rows on every run, so timings from separate runs compare the same
  // data.
  std::mt19937 rng(42);
  std::vector<int32_t> ids(static_cast<size_t>(n));
  std::iota(ids.begin(), ids.end(), 1);
  std::shuffle(ids.begin(), ids.end(), rng);
  std::vector<TRow> rows;
  rows.reserve(ids.size());
  for (int32_t id : ids) {
    char name[64];
    // The text is 8 + 8 digits + 24 = 40 characters. With n = 1000000 the number ranges over
    // 0..500000, about two rows per name, so many name ties are decided by id.
    std::snprintf(name, sizeof name, "product %08u of the catalogue ......",
                  static_cast<unsigned>(rng() % static_cast<unsigned>(n / 2 + 1)));
    // Price is 0.00 to 999.99 and never negative.
    rows.push_back({id, std::string(name, 40), (rng() % 100000) / 100.0});
  }
  return rows;
}

// Order-sensitive digest of ids.
void HashId(uint64_t& hash, int32_t id) {
  // Multiplying before adding makes the result depend on position, so the same ids in another
  // order usually give another value; overflow wraps modulo 2^64.
  hash = hash * 1099511628211ull + static_cast<uint32_t>(id);
}

uint64_t HashOf(const std::vector<TRow>& rows) {
  // Starts from 0, like RunOurs and RunSqlite, so all the digests are comparable.
  uint64_t hash = 0;
  for (const TRow& r : rows) HashId(hash, r.Id);
  return hash;
}

struct TOurTimes {
  double Fill = 0, Sort = 0, Apply = 0, Walk = 0;
  uint64_t Hash = 0;
  // Loading the result set is not part of the total; a query's result set already exists before
  // its ORDER BY.
  double Total() const { return Fill + Sort + Apply + Walk; }
};

// Expects a result set and a sort list with no fields yet, because both get their fields here;
// main gives each pair to exactly one call.
TOurTimes RunOurs(const std::vector<TRow>& rows, TResultSet& rs, TmrSortList& list) {
  TmrField* id = rs.AddField("Id", "Id", false, 0, 0, true, nullptr, 0, ttInteger);
  TmrField* name = rs.AddField("Name", "Name", false, 0, 0, true, nullptr, 41, ttString);
  TmrField* price = rs.AddField("Price", "Price", false, 0, 0, true, nullptr, 0, ttFloat);
  for (const TRow& r : rows) {
    rs.Insert();
    id->SetAsInteger(r.Id);
    name->SetAsString(r.Name);
    price->SetAsFloat(r.Price);
  }

  TOurTimes t;
  auto start = Clock::now();
  // Keys are added in sort priority (name, then id), matching RowLess and ORDER BY name, id.
  TSrtField* nameKey = list.AddField(ttString, 40, false);
  TSrtField* idKey = list.AddField(ttInteger, 0, false);
  const int32_t count = rs.RecordCount();
  for (int32_t r = 1; r <= count; ++r) {
    rs.SetRecNo(r);
    list.Insert();
    // Each entry carries r, the record its keys were copied from.
    list.SetSourceRecNo(r);
    nameKey->SetAsString(name->AsString());
    idKey->SetAsInteger(id->AsInteger());
  }
  t.Fill = Seconds(start);
  start = Clock::now();
  list.Sort();
  t.Sort = Seconds(start);
  start = Clock::now();
  // After this, record numbers 1..count follow the sorted list, which the walk and its hash check.
  rs.SortByList(list);
  t.Apply = Seconds(start);
  start = Clock::now();
  double sum = 0;
  for (int32_t r = 1; r <= count; ++r) {
    rs.SetRecNo(r);
    HashId(t.Hash, id->AsInteger());
    sum += price->AsFloat() + static_cast<double>(name->AsString().size());
  }
  t.Walk = Seconds(start);
  // The sum is never negative, so nothing is printed; the test only makes the reads count as used.
  if (sum < 0) std::puts("");  // keeps the reads
  return t;
}

void Check(int rc, sqlite3* db, const char* what) {
  // SQLITE_ROW and SQLITE_DONE are accepted because step results pass through here too.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

double RunSqlite(const std::vector<TRow>& rows, const std::string& path, uint64_t& hash) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db, "open");
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> guard(db, sqlite3_close);
  Check(sqlite3_exec(db, "CREATE TABLE t (id INTEGER, name TEXT, price REAL)", nullptr, nullptr,
                     nullptr),
        db, "create");
  // A single transaction around all inserts, rather than one per row, keeps loading time down; it
  // is outside the timed part anyway.
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?)", -1, &insert, nullptr), db,
        "prepare");
  for (const TRow& r : rows) {
    sqlite3_bind_int(insert, 1, r.Id);
    // SQLITE_STATIC is enough because r.Name lives in rows until after step and reset.
    sqlite3_bind_text(insert, 2, r.Name.data(), static_cast<int>(r.Name.size()), SQLITE_STATIC);
    sqlite3_bind_double(insert, 3, r.Price);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");

  // SQLite's time covers prepare, sort and reading every row, but not loading.
  const auto start = Clock::now();
  sqlite3_stmt* query = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT id, name, price FROM t ORDER BY name, id", -1, &query,
                           nullptr),
        db, "prepare");
  double sum = 0;
  int rc;
  while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
    HashId(hash, sqlite3_column_int(query, 0));
    // Adds the name's byte count just as the walk in RunOurs adds the string size.
    sum += sqlite3_column_double(query, 2) + sqlite3_column_bytes(query, 1);
  }
  // On success the loop ends with SQLITE_DONE; any other ending throws.
  Check(rc, db, "query");
  sqlite3_finalize(query);
  const double seconds = Seconds(start);
  if (sum < 0) std::puts("");
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for non-numeric text, which the check below rejects.
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  if (n < 2) {
    std::fprintf(stderr, "usage: bench_sort [N >= 2]\n");
    return 2;
  }
  const std::vector<TRow> rows = MakeRows(n);
  std::printf("%d rows of (integer, 40-character string, float), sorted by string, integer\n\n", n);

  std::vector<TRow> copy = rows;
  auto start = Clock::now();
  std::sort(copy.begin(), copy.end(), RowLess);
  const double stdSort = Seconds(start);
  // The std::sort order is the reference each other method's digest must match.
  const uint64_t expected = HashOf(copy);
  copy = rows;
  start = Clock::now();
  std::stable_sort(copy.begin(), copy.end(), RowLess);
  const double stdStable = Seconds(start);
  bool same = HashOf(copy) == expected;

  TOurTimes mem, file;
  {
    TMemResultSet rs;
    TMemSortList list;
    mem = RunOurs(rows, rs, list);
  }
  {
    TFileResultSet rs;
    TFileSortList list;
    file = RunOurs(rows, rs, list);
  }
  same = same && mem.Hash == expected && file.Hash == expected;

  std::string dir = (std::filesystem::temp_directory_path() / "ox-sort-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, which the writable string buffer allows.
  if (::mkdtemp(dir.data()) == nullptr) throw std::runtime_error("no temporary directory");
  uint64_t sqliteHash = 0;
  const double sqlite = RunSqlite(rows, dir + "/sort.db", sqliteHash);
  std::filesystem::remove_all(dir);
  same = same && sqliteHash == expected;

  std::printf("%-34s %9s\n", "method", "seconds");
  std::printf("%-34s %9.3f\n", "std::sort of the rows", stdSort);
  std::printf("%-34s %9.3f\n", "std::stable_sort of the rows", stdStable);
  for (auto [label, t] : {std::pair{"memory", mem}, std::pair{"mapped file", file}}) {
    std::printf("ours, %-28s %9.3f  (keys %.3f, sort %.3f, reorder %.3f, read %.3f)\n", label,
                t.Total(), t.Fill, t.Sort, t.Apply, t.Walk);
  }
  std::printf("%-34s %9.3f\n", "SQLite ORDER BY, rows read", sqlite);
  // Ratios above 1 mean our sort takes longer.
  std::printf("\nratios: sort alone vs std::sort  memory %.2f  file %.2f\n", mem.Sort / stdSort,
              file.Sort / stdSort);
  std::printf("        whole ORDER BY vs SQLite  memory %.2f  file %.2f\n", mem.Total() / sqlite,
              file.Total() / sqlite);
  std::printf("same order everywhere: %s\n", same ? "yes" : "NO");
  // Exit status 1 reports that some method gave a different order.
  return same ? 0 : 1;
}
