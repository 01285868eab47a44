// Several processes on one database: the catalogue seen by a connection that was open before
// a table came, record locks, edits of records other processes changed or deleted, and no
// lost update under concurrent edits.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "ConnTestSupport.h"
#include "platform/StringList.h"
#include "platform/data/Field.h"

namespace {

using namespace conn_test;
using test_support::HeldChild;
using test_support::RunInChild;

// Fixture that creates a fresh disk database file and opens FDb on it before each test; child
// processes open their own connections to the same file through Connect.
class TableProcesses : public DiskDatabaseTest {
 protected:
  void SetUp() override {
    CreateFile();
    Configure(FDb);
    FDb.Open();
  }
  // Creates Counters with a unique primary index on ID and fills it with rows whose ID runs from 1
  // to count and whose Hits start at 0; MakeCounters(3), for example, gives IDs 1, 2 and 3.
  void MakeCounters(int count) {
    CreateTable(FDb, "Counters", {{"ID", ftInteger}, {"Hits", ftInteger}},
                {{"ixID", "ID", ixPrimary | ixUnique}});
    TVorTable t;
    Open(t, FDb, "Counters");
    for (int i = 1; i <= count; ++i) t.InsertRecord({Variant(i), Variant(0)});
  }
  // The table is bound to its connection and its name before Open, which needs both.
  static void Open(TVorTable& table, TVorDataBase& db, const std::string& name) {
    table.SetDataBase(&db);
    table.SetTableName(name);
    table.Open();
  }
  // A connection of a child process.
  std::unique_ptr<TVorDataBase> Connect(int retries = 5) {
    auto db = std::make_unique<TVorDataBase>();
    Configure(*db);
    // retries sets how often a lock wait is retried before an error is raised; Connect(1) makes a
    // lock left behind fail quickly instead of waiting.
    db->SetLockRetryMaximum(retries);
    db->Open();
    return db;
  }

  TVorDataBase FDb;
};

TEST_F(TableProcesses, ATableCreatedElsewhereIsListedAndOpened) {
  TStringList names;
  // The parent lists no tables before the child runs, so the later count of 1 can only come from
  // the child.
  FDb.GetTableNames(names, false);
  EXPECT_EQ(names.Count(), 0);
  const int code = RunInChild([&] {
    auto db = Connect();
    CreateTable(*db, "Fresh", {{"ID", ftInteger}, {"Text", ftMemo}}, {{"ixID", "ID", ixUnique}});
    TVorTable t;
    Open(t, *db, "Fresh");
    // The 2000-character memo is read back whole at 71, so blob data written by the child must be
    // visible as well as the catalogue entry.
    t.InsertRecord({Variant(42), Variant(std::string(2000, 'm'))});
    return 0;
  });
  ASSERT_EQ(code, 0);
  names.Clear();
  FDb.GetTableNames(names, false);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], "Fresh");
  TVorTable t;
  Open(t, FDb, "Fresh");
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 42);
  EXPECT_EQ(t.FieldByName("Text")->AsString(), std::string(2000, 'm'));
  // And the other way round: a table made here is seen by a new child.
  CreateTable(FDb, "Second", {{"ID", ftInteger}});
  // This child connects after Second exists, so it must list both Fresh and Second; any other
  // count returns 1.
  EXPECT_EQ(RunInChild([&] {
              auto db = Connect();
              TStringList list;
              db->GetTableNames(list, false);
              return list.Count() == 2 ? 0 : 1;
            }),
            0);
}

TEST_F(TableProcesses, RecordLocksConflictOnlyOnTheSameRecord) {
  MakeCounters(3);
  HeldChild editor([&] {
    // release and the bare new keep the connection and the table alive after the lambda returns,
    // so record 1 stays in edit while the parent runs its checks.
    auto db = Connect().release();  // lives until the child ends
    auto* t = new TVorTable;
    Open(*t, *db, "Counters");
    if (!t->FindKey({Variant(1)})) return 1;
    t->Edit();
    return 0;
  });
  // The setup code is checked before the parent acts, so the child's edit of record 1 is in place
  // from here until editor.Finish().
  ASSERT_EQ(editor.SetupCode(), 0);
  // Two retries keep the expected lock failures short.
  FDb.SetLockRetryMaximum(2);
  TVorTable t;
  Open(t, FDb, "Counters");
  ASSERT_TRUE(t.FindKey({Variant(1)}));
  // Edit of the record held by the child fails with 10249 and leaves the dataset in browse state.
  EXPECT_EQ(EngineErrorOf([&] { t.Edit(); }).Code, 10249);
  EXPECT_EQ(t.State(), dsBrowse);
  // Deleting a record another process edits is refused too.
  EXPECT_EQ(EngineErrorOf([&] { t.Delete(); }).Code, 10249);
  EXPECT_EQ(t.RecordCount(), 3);
  // Record 2 is not held by the child, so its edit and post go through while record 1 is still
  // locked: the locks work per record.
  ASSERT_TRUE(t.FindKey({Variant(2)}));
  t.Edit();
  t.FieldByName("Hits")->SetAsInteger(5);
  t.Post();
  EXPECT_EQ(editor.Finish(), 0);
  // After Finish the child's lock is gone, so this edit succeeds and Refresh rereads the stored 1.
  ASSERT_TRUE(t.FindKey({Variant(1)}));
  t.Edit();
  t.FieldByName("Hits")->SetAsInteger(1);
  t.Post();
  t.Refresh();
  EXPECT_EQ(t.FieldByName("Hits")->AsInteger(), 1);
}

TEST_F(TableProcesses, EditingARecordAnotherProcessDeletedIsRefused) {
  MakeCounters(5);
  TVorTable t;
  Open(t, FDb, "Counters");
  // The parent is positioned on record 3 before the child deletes it, so its buffer still shows ID
  // 3 (checked at 130).
  ASSERT_TRUE(t.FindKey({Variant(3)}));
  ASSERT_EQ(RunInChild([&] {
              auto db = Connect();
              TVorTable other;
              Open(other, *db, "Counters");
              if (!other.FindKey({Variant(3)})) return 1;
              other.Delete();
              return 0;
            }),
            0);
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 3);
  // Edit of the record deleted elsewhere fails with 8708 and the dataset stays in browse state.
  const EngineError e = EngineErrorOf([&] { t.Edit(); });
  EXPECT_EQ(e.Code, 8708);
  EXPECT_EQ(t.State(), dsBrowse);
  // Nothing stays locked: another process edits the neighbours and adds records.
  EXPECT_EQ(RunInChild([&] {
              auto db = Connect(1);
              TVorTable other;
              Open(other, *db, "Counters");
              for (int id : {2, 4}) {
                if (!other.FindKey({Variant(id)})) return 1;
                other.Edit();
                other.FieldByName("Hits")->SetAsInteger(id);
                other.Post();
              }
              other.InsertRecord({Variant(6), Variant(6)});
              return 0;
            }),
            0);
  // Five records: IDs 1, 2, 4 and 5 plus the 6 the child added.
  t.First();
  EXPECT_EQ(t.RecordCount(), 5);
  // Deleting it fails the same way.
  TVorTable stale;
  Open(stale, FDb, "Counters");
  // stale is positioned on record 6 before another process deletes it.
  ASSERT_TRUE(stale.FindKey({Variant(6)}));
  ASSERT_EQ(RunInChild([&] {
              auto db = Connect();
              TVorTable other;
              Open(other, *db, "Counters");
              if (!other.FindKey({Variant(6)})) return 1;
              other.Delete();
              return 0;
            }),
            0);
  // Delete of the vanished record fails with the same 8708, holds no write lock afterwards, and
  // the count falls to 4 (IDs 1, 2, 4 and 5).
  EXPECT_EQ(EngineErrorOf([&] { stale.Delete(); }).Code, 8708);
  EXPECT_FALSE(stale.WriteLocked());
  EXPECT_EQ(stale.RecordCount(), 4);
}

TEST_F(TableProcesses, AChangeMadeDespiteTheRecordLockIsNotOverwritten) {
  MakeCounters(2);
  TVorTable t;
  Open(t, FDb, "Counters");
  ASSERT_TRUE(t.FindKey({Variant(1)}));
  // A record changed before the edit starts: the edit begins from the new version.
  ASSERT_EQ(RunInChild([&] {
              auto db = Connect();
              TVorTable other;
              Open(other, *db, "Counters");
              if (!other.FindKey({Variant(1)})) return 1;
              other.Edit();
              other.FieldByName("Hits")->SetAsInteger(10);
              other.Post();
              return 0;
            }),
            0);
  // The edit starts after the child's post and shows 10, so Edit reads the stored record again
  // rather than keeping the buffer from FindKey.
  t.Edit();
  EXPECT_EQ(t.FieldByName("Hits")->AsInteger(), 10);
  // A writer that ignores the record lock changes the record during the edit.
  ASSERT_EQ(RunInChild([&] {
              auto db = Connect();
              TVorTable other;
              Open(other, *db, "Counters");
              if (!other.FindKey({Variant(1)})) return 1;
              // The child writes through BeginWrite, InternalFind and UpdateStoredRecord without
              // Edit, so it takes no record lock, and it stores 20 in field index 1, which is
              // Hits.
              other.BeginWrite();
              other.SetRecBuf(other.RecBuf());
              if (!other.InternalFind(fmExact, other.CurrentIndexName())) return 2;
              other.DataSetSetFieldDataToRecBufAsVariant(other.RecBuf(), 1, Variant(20));
              other.UpdateStoredRecord();
              other.EndAccess();
              return 0;
            }),
            0);
  t.FieldByName("Hits")->SetAsInteger(11);
  // Post sees that the stored record changed after the edit began and fails with 8708 instead of
  // writing 11; no write lock remains.
  EXPECT_EQ(EngineErrorOf([&] { t.Post(); }).Code, 8708);
  EXPECT_FALSE(t.WriteLocked());
  // After Cancel and Refresh the record shows 20, the value the child wrote.
  t.Cancel();
  t.Refresh();
  EXPECT_EQ(t.FieldByName("Hits")->AsInteger(), 20);
}

// Two processes each add 1 to a random counter 500 times, through edit and post with retries.
TEST_F(TableProcesses, NoUpdateIsLost) {
  constexpr int Records = 20;
  constexpr int Increments = 500;
  MakeCounters(Records);
  // picks gives the same 500 IDs for the same seed because mt19937 is deterministic, so the
  // workers and the expected counts at 259 use identical sequences; random() % Records + 1 keeps
  // each ID within 1..20.
  auto picks = [](int seed) {
    std::mt19937 random(static_cast<uint32_t>(seed));
    std::vector<int> ids;
    for (int i = 0; i < Increments; ++i) ids.push_back(static_cast<int>(random() % Records) + 1);
    return ids;
  };
  auto worker = [&](int seed) {
    // seed is captured by value because the outer lambda's parameter is gone by the time
    // RunInChild calls this.
    return [&, seed] {
      auto db = std::make_unique<TVorDataBase>();
      Configure(*db);
      db->SetLockRetryMaximum(50);
      db->SetLockRetryInterval(2);
      db->Open();
      TVorTable t;
      Open(t, *db, "Counters");
      for (int id : picks(seed)) {
        // Each increment is retried until its Post succeeds; more than 200 failed attempts on one
        // increment returns 2.
        for (int attempt = 0;; ++attempt) {
          if (attempt > 200) return 2;
          try {
            if (!t.FindKey({Variant(id)})) return 1;
            t.Edit();
            t.FieldByName("Hits")->SetAsInteger(t.FieldByName("Hits")->AsInteger() + 1);
            t.Post();
            break;
          } catch (const EVorDatabaseError& e) {
            // Only the two codes seen above are retried, 10249 for a held record lock and 8708 for
            // a record changed elsewhere; any other engine error returns 3.
            if (e.ErrorCode != 10249 && e.ErrorCode != 8708) return 3;
            // If the failure left the dataset in edit, Cancel returns it to browse so the next
            // FindKey can move the cursor.
            if (t.State() != dsBrowse) t.Cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }
      }
      return 0;
    };
  };
  // The parent's connection is closed so that only the two children contend; it is reopened at
  // 263.
  FDb.Close();
  int codes[2] = {-1, -1};
  // Each child is started from its own thread so both run at once, and each thread waits for its
  // child's exit code.
  std::thread first([&] { codes[0] = RunInChild(worker(1)); });
  std::thread second([&] { codes[1] = RunInChild(worker(2)); });
  first.join();
  second.join();
  ASSERT_EQ(codes[0], 0);
  ASSERT_EQ(codes[1], 0);

  // expected[id] counts how often each ID was picked over both seeds; index 0 stays unused.
  std::vector<int> expected(Records + 1, 0);
  for (int seed : {1, 2}) {
    for (int id : picks(seed)) ++expected[static_cast<size_t>(id)];
  }
  FDb.Open();
  TVorTable t;
  Open(t, FDb, "Counters");
  int64_t sum = 0;
  while (!t.Eof()) {
    const int id = static_cast<int>(t.FieldByName("ID")->AsInteger());
    EXPECT_EQ(t.FieldByName("Hits")->AsInteger(), expected[static_cast<size_t>(id)]) << id;
    sum += t.FieldByName("Hits")->AsInteger();
    t.Next();
  }
  // No update was lost: the Hits over all records add up to 2 × 500 = 1000.
  EXPECT_EQ(sum, 2 * Increments);
}

}  // namespace
