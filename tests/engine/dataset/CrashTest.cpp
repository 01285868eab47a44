// Writers that die in the middle of their commits, by SIGKILL at a chosen change to the files or
// by a simulated power loss: the next process finds every index in agreement with the records
// and exactly the transactions that committed, none in part.
//
// The transactions are a pure function of their number and the state before them, so the
// checker replays them on a model. OX_CRASH_KILLS and OX_POWER_LOSSES set the size of the
// campaigns (200 kills and 2000 losses by default); OX_CRASH_DURABILITY=off runs them without the
// journal to show what it prevents (the tests then report the damage instead of failing).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "ConnTestSupport.h"
#include "platform/File.h"
#include "platform/PowerLossSimulator.h"
#include "platform/StringList.h"
#include "platform/data/Field.h"

namespace {

using namespace conn_test;
using test_support::RunInChild;

struct TRow {
  std::string Name;
  int Qty = 0;
  std::string Note;
  bool operator==(const TRow&) const = default;
};
// The rows of Items, and the tables "T<n>" that exist besides Items and Meta.
struct TModel {
  std::map<int, TRow> Rows;
  std::set<int> Tables;
  bool operator==(const TModel&) const = default;
};

// The operations of transaction t on a state; Apply carries them out on the model or, through
// the callbacks, on the tables.
struct TOp {
  enum { Insert, Update, Delete, CreateTable, DropTable } Kind;
  int ID;
  TRow Row;
};

// Every second transaction runs without an explicit transaction: each of its operations, and
// the update of its number in Meta, is then a transaction of its own.
bool Explicit(int t) {
  return t % 2 != 0;
}

std::vector<TOp> OpsOf(int t, const TModel& model) {
  std::mt19937 rng(static_cast<unsigned>(t) * 7919u);
  std::vector<TOp> ops;
  std::vector<int> ids;
  for (const auto& [id, row] : model.Rows) ids.push_back(id);
  auto row = [&] {
    TRow r;
    r.Name = "n" + std::to_string(rng() % 50);
    r.Qty = static_cast<int>(rng() % 1000);
    // Some notes span several blob blocks, some are empty.
    r.Note = std::string(rng() % 3 == 0 ? 0 : rng() % 6000, static_cast<char>('a' + t % 26));
    return r;
  };
  const int count = 1 + static_cast<int>(rng() % 4);
  for (int j = 0; j < count; ++j) {
    const unsigned pick = rng() % 3;
    if (ids.size() < 8 || pick == 0) {
      ops.push_back({TOp::Insert, t * 10 + j, row()});
      ids.push_back(t * 10 + j);
      continue;
    }
    const size_t at = rng() % ids.size();
    const int id = ids[at];
    if (pick == 1) {
      ops.push_back({TOp::Update, id, row()});
    } else {
      ops.push_back({TOp::Delete, id, {}});
      ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  // The catalogue changes too: a table made, or one made earlier dropped.
  if (rng() % 3 == 0) {
    if (model.Tables.size() < 2 || rng() % 2 == 0) {
      ops.push_back({TOp::CreateTable, t, {}});
    } else {
      auto it = model.Tables.begin();
      std::advance(it, static_cast<std::ptrdiff_t>(rng() % model.Tables.size()));
      ops.push_back({TOp::DropTable, *it, {}});
    }
  }
  return ops;
}

void Apply(const TOp& op, TModel& model) {
  switch (op.Kind) {
    case TOp::Insert:
    case TOp::Update:
      model.Rows[op.ID] = op.Row;
      break;
    case TOp::Delete:
      model.Rows.erase(op.ID);
      break;
    case TOp::CreateTable:
      model.Tables.insert(op.ID);
      break;
    case TOp::DropTable:
      model.Tables.erase(op.ID);
      break;
  }
}

void ApplyToModel(int t, TModel& model) {
  for (const TOp& op : OpsOf(t, model)) Apply(op, model);
}

TModel ModelAfter(int n) {
  TModel model;
  for (int t = 1; t <= n; ++t) ApplyToModel(t, model);
  return model;
}

std::string TableName(int id) {
  return "T" + std::to_string(id);
}

TDurability DurabilityUnderTest() {
  const char* d = std::getenv("OX_CRASH_DURABILITY");
  return d != nullptr && std::string(d) == "off" ? TDurability::Off : TDurability::Full;
}

int EnvCount(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Kills the process at the n-th change it makes to any file.
class TKillAt : public platform::FileChangeObserver {
 public:
  explicit TKillAt(uint64_t n) : FLeft(n) {}
  platform::ChangeAction Create(const std::string&) override { return Count(); }
  platform::ChangeAction Write(const std::string&, uint64_t, const void*, size_t) override {
    return Count();
  }
  platform::ChangeAction Resize(const std::string&, uint64_t) override { return Count(); }
  // A killed process loses nothing the system holds: syncs need not reach the disk.
  platform::ChangeAction Sync(const std::string&) override { return Skipped(Count()); }
  platform::ChangeAction SyncDirectory(const std::string&) override { return Skipped(Count()); }
  platform::ChangeAction Remove(const std::string&) override { return Count(); }

 private:
  platform::ChangeAction Count() {
    if (--FLeft == 0) ::kill(::getpid(), SIGKILL);
    return platform::ChangeAction::Proceed;
  }
  static platform::ChangeAction Skipped(platform::ChangeAction) {
    return platform::ChangeAction::Skip;
  }
  uint64_t FLeft;
};

class CrashTest : public DiskDatabaseTest {
 protected:
  void SetUp() override {
    CreateFile();
    TVorDataBase db;
    Configure(db);
    db.Open();
    CreateTable(
        db, "Items",
        {{"ID", ftInteger}, {"Name", ftString, 20}, {"Qty", ftInteger}, {"Note", ftMemo}},
        {{"ixID", "ID", ixPrimary | ixUnique}, {"ixName", "Name", {}}, {"ixQty", "Qty", {}}});
    CreateTable(db, "Meta", {{"ID", ftInteger}, {"Txn", ftInteger}},
                {{"ixID", "ID", ixPrimary | ixUnique}});
    TVorTable meta;
    OpenTable(meta, db, "Meta");
    meta.InsertRecord({Variant(1), Variant(0)});
    meta.Close();
    db.Close();
    ASSERT_TRUE(platform::CopyFile(FPath, FBase, false));
  }

  static void OpenTable(TVorTable& table, TVorDataBase& db, const std::string& name) {
    table.SetDataBase(&db);
    table.SetTableName(name);
    table.Open();
  }

  // Starts the round from the empty database, without a journal.
  void Reset() {
    platform::DeleteFile(FDir / "test.jnl");
    ASSERT_TRUE(platform::CopyFile(FBase, FPath, false));
    platform::DeleteFile(FSide);
  }

  // Runs transactions 1..count on the database, writing each number to the side file once
  // it is in the database (its commit, or the post of the number, has returned).
  void RunWriter(int count) {
    TVorDataBase db;
    // Dropping a table needs the database to itself.
    Configure(db, true);
    db.SetDurability(DurabilityUnderTest());
    db.Open();
    TVorTable items, meta;
    OpenTable(items, db, "Items");
    OpenTable(meta, db, "Meta");
    TModel model;
    for (int t = 1; t <= count; ++t) {
      if (Explicit(t)) db.StartTransaction();
      for (const TOp& op : OpsOf(t, model)) {
        switch (op.Kind) {
          case TOp::Insert:
            items.InsertRecord(
                {Variant(op.ID), Variant(op.Row.Name), Variant(op.Row.Qty), Variant(op.Row.Note)});
            continue;
          case TOp::CreateTable:
            CreateTable(db, TableName(op.ID), {{"ID", ftInteger}, {"Name", ftString, 20}},
                        {{"ixID", "ID", ixPrimary | ixUnique}, {"ixName", "Name", {}}});
            continue;
          case TOp::DropTable:
            db.DeleteTable(TableName(op.ID), false);
            continue;
          default:
            break;
        }
        if (!items.FindKey({Variant(op.ID)})) throw std::runtime_error("record missing");
        if (op.Kind == TOp::Delete) {
          items.Delete();
          continue;
        }
        items.Edit();
        items.FieldByName("Name")->SetAsString(op.Row.Name);
        items.FieldByName("Qty")->SetAsInteger(op.Row.Qty);
        items.FieldByName("Note")->SetAsString(op.Row.Note);
        items.Post();
      }
      if (!meta.FindKey({Variant(1)})) throw std::runtime_error("meta missing");
      meta.Edit();
      meta.FieldByName("Txn")->SetAsInteger(t);
      meta.Post();
      if (Explicit(t)) db.Commit();
      ApplyToModel(t, model);
      std::ofstream(FSide, std::ios::app) << t << "\n";
    }
  }

  int LastReported() {
    std::ifstream in(FSide);
    int last = 0;
    for (int t = 0; in >> t;) last = t;
    return last;
  }

  // 0: sound and holding exactly the transactions up to one that committed, at least
  // `committed`, and of the next one, when it ran without a transaction, the operations up
  // to one; 1: an index disagrees with the records, a table is damaged or the engine refuses
  // the file; 2: a committed transaction is missing, or one is there in part; -1 (from the
  // child): the check crashed or ran in circles.
  int Check(int committed) {
    TVorDataBase db;
    Configure(db);
    db.Open();
    TVorTable meta, items;
    OpenTable(meta, db, "Meta");
    if (!meta.FindKey({Variant(1)})) return 1;
    const int n = meta.FieldByName("Txn")->AsInteger();
    if (n < committed) return 2;
    OpenTable(items, db, "Items");
    TModel found;
    for (items.First(); !items.Eof(); items.Next()) {
      TRow& r = found.Rows[items.FieldByName("ID")->AsInteger()];
      r.Name = items.FieldByName("Name")->AsString();
      r.Qty = items.FieldByName("Qty")->AsInteger();
      r.Note = items.FieldByName("Note")->AsString();
    }
    if (items.RecordCount() != static_cast<int>(found.Rows.size())) return 1;
    // Every index walks the same records, in its own order.
    for (const char* index : {"ixName", "ixQty"}) {
      items.SetIndexName(index);
      std::vector<int> ids;
      std::string lastName;
      int lastQty = -1;
      for (items.First(); !items.Eof(); items.Next()) {
        ids.push_back(items.FieldByName("ID")->AsInteger());
        const std::string name = items.FieldByName("Name")->AsString();
        const int qty = items.FieldByName("Qty")->AsInteger();
        if (std::string(index) == "ixName" ? name < lastName : qty < lastQty) return 1;
        lastName = name;
        lastQty = qty;
      }
      std::sort(ids.begin(), ids.end());
      std::vector<int> keys;
      for (const auto& [id, row] : found.Rows) keys.push_back(id);
      if (ids != keys) return 1;
    }
    TStringList names;
    db.GetTableNames(names, false);
    for (int i = 0; i < names.Count(); ++i) {
      const std::string& name = names[i];
      if (name == "Items" || name == "Meta") continue;
      if (name.size() < 2 || name[0] != 'T') return 1;
      found.Tables.insert(std::atoi(name.c_str() + 1));
      // A table that is listed opens, and is as it was made: empty, both indexes sound.
      TVorTable table;
      OpenTable(table, db, name);
      if (table.RecordCount() != 0) return 1;
      table.SetIndexName("ixName");
      table.First();
      if (!table.Eof()) return 1;
    }
    // The state after n, or after n and a prefix of the next one's operations when those
    // were each a transaction of their own.
    TModel model = ModelAfter(n);
    if (found == model) return 0;
    if (Explicit(n + 1)) return 2;
    for (const TOp& op : OpsOf(n + 1, ModelAfter(n))) {
      Apply(op, model);
      if (found == model) return 0;
    }
    return 2;
  }

  int CheckInChild(int committed) {
    return RunInChild([&] {
      // A damaged file may send a walk round in circles: that is damage too.
      ::alarm(60);
      return CheckHere(committed);
    });
  }

  int CheckHere(int committed) {
    try {
      return Check(committed);
    } catch (...) {
      return 1;
    }
  }

  // Checked here, without a process of its own, when the files are expected sound; without
  // the journal damage is expected, and a damaged file may send a walk round in circles.
  int Verdict(int committed) {
    return DurabilityUnderTest() == TDurability::Off ? CheckInChild(committed)
                                                     : CheckHere(committed);
  }

  void Report(const char* what, int rounds, int damaged, int lost) {
    std::printf("%s: %d rounds at durability %s: %d damaged, %d with committed work lost\n", what,
                rounds, DurabilityUnderTest() == TDurability::Off ? "off" : "full", damaged, lost);
    if (DurabilityUnderTest() == TDurability::Off) return;
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(lost, 0);
  }

  std::string FBase = FDir / "base.vor";
  std::string FSide = FDir / "committed.txt";
};

TEST_F(CrashTest, AWriterKilledAnywhereInItsCommitsLeavesTheLastCommittedState) {
  const int rounds = EnvCount("OX_CRASH_KILLS", 200);
  constexpr int Transactions = 4;
  // How many changes the whole run makes, to spread the kill points over it.
  Reset();
  platform::DeleteFile(FSide);
  uint64_t changes = 0;
  {
    struct TCounter : TKillAt {
      explicit TCounter(uint64_t* n) : TKillAt(UINT64_MAX), N(n) {}
      platform::ChangeAction Write(const std::string& p, uint64_t o, const void* d,
                                   size_t s) override {
        ++*N;
        return TKillAt::Write(p, o, d, s);
      }
      uint64_t* N;
    };
    ASSERT_EQ(RunInChild([&] {
                TKillAt* counter = new TCounter(&changes);
                platform::SetFileChangeObserver(counter);
                RunWriter(Transactions);
                std::ofstream(FDir / "changes.txt") << changes;
                return 0;
              }),
              0);
    std::ifstream(FDir / "changes.txt") >> changes;
    ASSERT_GT(changes, 10u);
  }
  ASSERT_EQ(CheckHere(Transactions), 0);

  std::mt19937 rng(static_cast<unsigned>(EnvCount("OX_CRASH_SEED", 1)));
  int damaged = 0, lost = 0;
  for (int round = 0; round < rounds; ++round) {
    Reset();
    const uint64_t killAt = 1 + rng() % changes;
    const int code = RunInChild([&] {
      // Writes only: syncs and creations are free for the kill to land between them.
      struct TWriteKiller : TKillAt {
        using TKillAt::TKillAt;
        platform::ChangeAction Create(const std::string&) override {
          return platform::ChangeAction::Proceed;
        }
        platform::ChangeAction Sync(const std::string&) override {
          return platform::ChangeAction::Skip;
        }
        platform::ChangeAction SyncDirectory(const std::string&) override {
          return platform::ChangeAction::Skip;
        }
      };
      platform::SetFileChangeObserver(new TWriteKiller(killAt));
      RunWriter(Transactions);
      return 0;
    });
    (void)code;  // killed, or done before the kill point
    const int verdict = Verdict(LastReported());
    damaged += verdict != 0 && verdict != 2;
    lost += verdict == 2;
    if (verdict != 0)
      std::printf("round %d: killed at write %llu of %llu: verdict %d\n", round,
                  static_cast<unsigned long long>(killAt), static_cast<unsigned long long>(changes),
                  verdict);
  }
  Report("kills", rounds, damaged, lost);
}

TEST_F(CrashTest, APowerLossAnywhereLeavesTheLastCommittedState) {
  const int rounds = EnvCount("OX_POWER_LOSSES", 2000);
  constexpr int Transactions = 4;
  // Each run of the writer is cut by one loss, and the files it leaves are drawn this many
  // times (which writes since the last sync arrive, in what order, torn or whole).
  constexpr int OutcomesPerLoss = 8;
  std::mt19937 rng(static_cast<unsigned>(EnvCount("OX_CRASH_SEED", 1)));
  int damaged = 0, lost = 0;
  uint64_t total = 0;
  for (int round = 0; round < rounds;) {
    Reset();
    platform::PowerLossSimulator disk(FDir.Path(), rng());
    if (total > 0) disk.LoseAfter(rng() % total);
    try {
      RunWriter(Transactions);
    } catch (...) {
      // The machine died under the writer.
    }
    const int committed = LastReported();
    if (total == 0) total = disk.Changes();
    disk.LoseNow();
    for (int outcome = 0; outcome < OutcomesPerLoss && round < rounds; ++outcome, ++round) {
      disk.LayAnotherOutcome();
      int verdict = 0;
      {
        // The check writes past the dead simulator (recovery, the lock file).
        TKillAt never(UINT64_MAX);
        platform::FileChangeObserver* simulator = platform::SetFileChangeObserver(&never);
        verdict = Verdict(committed);
        platform::SetFileChangeObserver(simulator);
      }
      damaged += verdict != 0 && verdict != 2;
      lost += verdict == 2;
      if (verdict != 0) std::printf("round %d: verdict %d\n", round, verdict);
    }
  }
  Report("power losses", rounds, damaged, lost);
}

}  // namespace
