// The engine dataset on tables of a database file: changes seen across connections and
// processes, the lock bracket, emptying and the raw copy between tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "DataSetTestSupport.h"
#include "engine/storage/BaseIOInterface.h"
#include "engine/storage/DiskMgr.h"
#include "engine/tables/BlobInterface.h"

namespace {

using namespace ds_test;
using test_support::RunInChild;

// Fixture that gives each test one database file in a scratch directory with two separate
// connections on it. The Items table has a single index, the unique ixCode on Code, and is created
// through the first connection.
class DiskDataSetTest : public ::testing::Test {
 protected:
  // The file is created by its own connection before `first` and `second` open it, so both test
  // connections start on a database that already exists.
  void SetUp() override {
    path = dir / "data.vor";
    TVorDataBase creator;
    creator.SetDataBaseName(path);
    creator.CreateDatabase();
    Connect(first);
    Connect(second);
    CreateTable(first, {"Items",
                        {{"Code", ftInteger}, {"Name", ftString, 20}, {"Memo", ftMemo}},
                        {Ix("ixCode", "Code", ixopt::Unique)},
                        false});
  }
  void Connect(TVorDataBase& db) {
    db.SetDataBaseName(path);
    // Five retries at interval 5 bound how many times a connection tries again when it meets a
    // lock held by the other connection.
    db.SetLockRetryMaximum(5);
    db.SetLockRetryInterval(5);
    db.Open();
  }
  // The `false` here is the flag that DataSetModelTest passes as its memory argument, which gives
  // a table in the file.
  std::unique_ptr<TTestDataSet> Open(TVorDataBase& db, const std::string& table = "Items") {
    return OpenDataSet(db, table, false);
  }
  // ASSERT_TRUE ends only this helper, not the test, so a caller that must stop on a missing code
  // has to check for a fatal failure itself.
  void GoTo(TTestDataSet& ds, int code) {
    // The key is built in the dataset's own record buffer and is found through the current index.
    // This relies on ixCode being current, which holds here because it is the only index Items
    // has.
    ds.InitKeyBuffer(ds.RecBuf(), false);
    ds.Set("Code", code);
    ASSERT_TRUE(ds.FindKeyInRange(fmExact, ds.CurrentIndexName())) << code;
  }

  // `dir` is declared before `path` and the connections, so it is destroyed after them, since
  // members are destroyed in reverse order.
  conn_test::ScratchDir dir;
  std::string path;
  TVorDataBase first, second;
};

TEST_F(DiskDataSetTest, ChangesOfAnotherConnectionAreSeenAtTheNextBracket) {
  auto mine = Open(first);
  auto theirs = Open(second);
  // Add leaves the dataset on the record it added, which is why the memo below goes to code 3, as
  // the check at GoTo(*theirs, 3) shows.
  for (int code = 1; code <= 3; ++code) mine->Add({{"Code", code}, {"Name", "n"}});
  mine->SetMemo("Memo", "recipe of three");
  mine->UpdateStoredRecord();
  // The count is taken on the other connection, so it must see the three records written through
  // `mine`.
  EXPECT_EQ(theirs->DataSetRecordCount(), 3);
  GoTo(*theirs, 3);
  EXPECT_EQ(theirs->GetMemo("Memo"), "recipe of three");

  GoTo(*mine, 2);
  GoTo(*theirs, 2);
  theirs->Set("Name", "theirs");
  theirs->UpdateStoredRecord();
  mine->Set("Name", "mine");
  // `mine` read record 2 before `theirs` changed it, so storing its stale copy is refused with
  // 8708.
  EXPECT_EQ(EngineErrorOf([&] { mine->UpdateStoredRecord(); }).Code, 8708);
  EXPECT_FALSE(mine->WriteLocked());
  // The failed update left no lock: the other connection writes at once.
  theirs->Add({{"Code", 4}});
  // GoTo rereads the record, which replaces the refused buffer with the stored values.
  GoTo(*mine, 2);
  EXPECT_EQ(mine->Get("Name").AsString(), "theirs");
}

TEST_F(DiskDataSetTest, ABracketWhoseHeaderCannotBeWrittenStillGivesItsLockBack) {
  auto mine = Open(first);
  auto theirs = Open(second);
  mine->Add({{"Code", 1}});
  // This is the header object that `mine`'s table definition works through. Changing its buffer
  // changes what the next EndAccess tries to write.
  TTableHeader& header = *mine->TableDef().TableHeader();
  mine->BeginWrite();
  // Marking the header dirty makes EndAccess write it, and that write meets the shrunken buffer
  // and fails.
  header.SetDirty(true);
  header.ResizeBuffer(tblhdr::IndexSlotsOffset, true);  // no room for the index roots
  EXPECT_NE(EngineErrorOf([&] { mine->EndAccess(); }).Code, 0);
  EXPECT_FALSE(mine->ReadLocked());
  EXPECT_FALSE(mine->WriteLocked());
  theirs->Add({{"Code", 2}});  // the table is not locked any more
  // The buffer goes back to a full block and is reread from the file, so `mine` works on from the
  // file's state, which includes the record `theirs` added.
  header.ResizeBuffer(tblhdr::BlockSize, true);
  header.ReadHeader();
  mine->Add({{"Code", 3}});
  // The expected 3 counts codes 1 and 3 from `mine` and code 2 from `theirs`.
  EXPECT_EQ(theirs->DataSetRecordCount(), 3);
}

TEST_F(DiskDataSetTest, ChangesOfAnotherProcessAreSeenAtTheNextBracket) {
  auto mine = Open(first);
  for (int code = 1; code <= 3; ++code) mine->Add({{"Code", code}, {"Name", "before"}});
  GoTo(*mine, 2);
  // The child opens its own connection with more and longer lock retries than the fixture's. A
  // nonzero result from the lambda tells the parent that a step failed.
  const int child = RunInChild([&] {
    TVorDataBase db;
    db.SetDataBaseName(path);
    db.SetLockRetryMaximum(50);
    db.SetLockRetryInterval(10);
    db.Open();
    auto ds = OpenDataSet(db, "Items", false);
    ds->InitKeyBuffer(ds->RecBuf(), false);
    ds->Set("Code", 2);
    if (!ds->FindKeyInRange(fmExact, "ixCode")) return 1;
    ds->Set("Name", "from the child");
    ds->SetMemo("Memo", "the child's memo");
    ds->UpdateStoredRecord();
    ds->Add({{"Code", 10}, {"Name", "new"}});
    // The child closes its dataset and its connection before returning, so the parent's checks run
    // after the child is finished with the file.
    ds->CloseDataSet();
    db.Close();
    return 0;
  });
  ASSERT_EQ(child, 0);
  // The expected 4 is the three records added before the child ran plus the child's code 10.
  EXPECT_EQ(mine->DataSetRecordCount(), 4);
  mine->Set("Name", "stale");
  // `mine` still holds record 2 as it read it before the child changed it, so its update is
  // refused.
  EXPECT_EQ(EngineErrorOf([&] { mine->UpdateStoredRecord(); }).Code, 8708);
  GoTo(*mine, 2);
  EXPECT_EQ(mine->Get("Name").AsString(), "from the child");
  EXPECT_EQ(mine->GetMemo("Memo"), "the child's memo");
  // Last in ixCode order is the highest code, which is the child's 10.
  ASSERT_TRUE(mine->DataSetLast());
  EXPECT_EQ(mine->Get("Code").AsInteger(), 10);
}

TEST_F(DiskDataSetTest, DeleteAfterTheSlotWentToAnotherRecordIsRefused) {
  auto mine = Open(first);
  auto theirs = Open(second);
  mine->Add({{"Code", 1}, {"Name", "original"}});
  mine->Add({{"Code", 2}, {"Name", "other"}});
  GoTo(*mine, 1);
  // `slot` is the address of record 1. The new record is asserted to land at the same address.
  const uint32_t slot = mine->Address();
  GoTo(*theirs, 1);
  ASSERT_EQ(theirs->DeleteRecord(), 0);
  theirs->InitRecordBuffer();
  theirs->Set("Code", 1);
  theirs->Set("Name", "replacement");
  theirs->SetMemo("Memo", "keep me");
  theirs->AddRecord(true);
  ASSERT_EQ(theirs->Address(), slot);        // the freed slot was used again
  EXPECT_EQ(mine->DataSetRecordCount(), 2);  // a bracket that sees the change
  // The address and the code are the same as the ones `mine` read, yet the delete is refused. So
  // the engine does not tell records apart by slot and key alone.
  EXPECT_EQ(EngineErrorOf([&] { mine->DeleteRecord(); }).Code, 8708);
  GoTo(*theirs, 1);
  EXPECT_EQ(theirs->Get("Name").AsString(), "replacement");
  EXPECT_EQ(theirs->GetMemo("Memo"), "keep me");
}

// A memo chain damaged into a circle, with a record length that would let a walk go round it
// for ever, read, shortened, cleared and deleted with the journal off: every walk ends with
// 8963 and the table stays usable.
TEST_F(DiskDataSetTest, DamagedMemoChainsEndIn8963WithTheJournalOff) {
  // 1500 letters from a fixed seed. The memo is long enough to take three blocks, and its first 32
  // bytes are distinctive enough to be searched for in the raw file.
  std::string memo(1500, ' ');
  std::mt19937 random(24);
  for (char& c : memo) c = static_cast<char>('a' + random() % 26);
  {
    auto ds = Open(first);
    ds->Add({{"Code", 1}, {"Name", "stored"}});
    ds->SetMemo("Memo", memo);
    ds->UpdateStoredRecord();
    ds->Add({{"Code", 2}, {"Name", "other"}});
  }
  // Both connections are closed so the file can be read and rewritten while no connection has it
  // open.
  first.Close();
  second.Close();

  // The chain's blocks, found by their data, and the record's reference to it.
  const std::vector<uint8_t> sound = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  auto find = [&](const std::vector<uint8_t>& needle) {
    const auto at = std::search(sound.begin(), sound.end(), needle.begin(), needle.end());
    EXPECT_NE(at, sound.end());
    return static_cast<uint32_t>(at - sound.begin());
  };
  // The search finds where the memo's data starts, and subtracting DataOffset gives the offset of
  // the first block.
  const uint32_t head = find({memo.begin(), memo.begin() + 32}) - blobblock::DataOffset;
  const uint32_t middle = le::GetU32(&sound[head + blobblock::NextOffset]);
  const uint32_t tail = le::GetU32(&sound[middle + blobblock::NextOffset]);
  // The head's count is taken as the data per full block. The assertion below confirms it: 2 ×
  // dataPerBlock plus the tail's count must equal 1500, which proves the chain is exactly head,
  // middle and tail.
  const uint32_t dataPerBlock = le::GetU32(&sound[head + blobblock::CountOffset]);
  ASSERT_EQ(le::GetU32(&sound[tail + blobblock::NextOffset]), 0u);
  ASSERT_EQ(2 * dataPerBlock + le::GetU32(&sound[tail + blobblock::CountOffset]), 1500u);
  // The record refers to its memo with 8 little-endian bytes, the head address and then the length
  // 1500. `length` is the file offset of the length word.
  std::vector<uint8_t> ref(8);
  le::PutU32(&ref[0], head);
  le::PutU32(&ref[4], 1500);
  const uint32_t length = find(ref) + 4;

  const struct {
    const char* Name;
    std::vector<std::pair<uint32_t, uint32_t>> Words;  // (offset, value) written over the file
    // Whether a new value is refused; a reference to no chain is simply replaced.
    bool UpdateRefused = true;
  } cases[] = {
      {"circle back to the head block",
       {{tail + blobblock::NextOffset, head},
        {tail + blobblock::CountOffset, dataPerBlock},
        {length, 0xFFFFFFF0}}},
      {"block linked to itself", {{middle + blobblock::NextOffset, middle}, {length, 0xFFFFFFF0}}},
      {"length without an address", {{length - 4, 0}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> damaged = sound;
    // Each case damages a fresh copy of the undamaged bytes, so damage does not build up from one
    // case to the next.
    for (const auto& [offset, value] : c.Words) le::PutU32(&damaged[offset], value);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(damaged.data()),
                static_cast<std::streamsize>(damaged.size()));
    }
    TVorDataBase db;
    // Durability is set before Connect, because Connect opens the connection.
    db.SetDurability(TDurability::Off);
    Connect(db);
    auto ds = Open(db);
    GoTo(*ds, 1);
    EXPECT_EQ(EngineErrorOf([&] { ds->GetMemo("Memo"); }).Code, 8963);
    // Each case tries a short memo and then an empty one. For a refused update the name must also
    // stay "stored", so a failed update changes nothing in the record.
    for (const std::string& value : {std::string("short"), std::string()}) {
      GoTo(*ds, 1);
      ds->Set("Name", "changed");
      ds->SetMemo("Memo", value);
      EXPECT_EQ(EngineErrorOf([&] { ds->UpdateStoredRecord(); }).Code, c.UpdateRefused ? 8963 : 0)
          << value;
      GoTo(*ds, 1);
      EXPECT_EQ(ds->Get("Name").AsString(), c.UpdateRefused ? "stored" : "changed");
      if (!c.UpdateRefused) {
        EXPECT_EQ(ds->GetMemo("Memo"), value);
      }
    }
    // The record goes; the damaged chain can only be left behind.
    GoTo(*ds, 1);
    // The delete must both throw no engine error and return 0. The ASSERT inside the lambda ends
    // only the lambda.
    EXPECT_EQ(EngineErrorOf([&] { ASSERT_EQ(ds->DeleteRecord(), 0); }).Code, 0);
    EXPECT_EQ(ds->DataSetRecordCount(), 1);
    // A new record with the full memo reads back intact, which shows the table is still usable
    // after the damaged chain was left behind.
    ds->Add({{"Code", 3}});
    ds->SetMemo("Memo", memo);
    ds->UpdateStoredRecord();
    GoTo(*ds, 3);
    EXPECT_EQ(ds->GetMemo("Memo"), memo);
  }
}

TEST_F(DiskDataSetTest, EmptyingGivesThePagesBackAndKeepsRecordIds) {
  auto ds = Open(first);
  std::uintmax_t size = 0;
  for (int round = 0; round < 4; ++round) {
    for (int code = 0; code < 300; ++code) {
      ds->Add({{"Code", code}, {"Name", "name"}});
      // Codes 0, 50, …, 250 get a 2000-byte memo, six per round.
      if (code % 50 == 0) {
        ds->SetMemo("Memo", std::string(2000, 'm'));
        ds->UpdateStoredRecord();
      }
    }
    ds->EmptyTable();
    EXPECT_EQ(ds->DataSetRecordCount(), 0);
    // The size is taken after the second round, and the third and fourth rounds must leave the
    // file at that size. So emptying gives back pages that later rounds use again.
    if (round == 1) size = std::filesystem::file_size(path);
    if (round > 1) {
      EXPECT_EQ(std::filesystem::file_size(path), size) << round;
    }
  }
  // Closing and reopening the dataset shows the id counter survives beyond the open dataset.
  ds->CloseDataSet();
  ds->DataSetOpen();
  ds->Add({{"Code", 1}});
  // Four rounds of 300 adds used ids 1 to 1200. Emptying did not reset the counter, so the next id
  // is 1201.
  EXPECT_EQ(ds->RecordID(), 1201u);

  // A read-only connection gives read-only datasets.
  TVorDataBase reader;
  // Read-only is set before Connect opens the connection.
  reader.SetReadOnly(true);
  Connect(reader);
  auto readOnly = Open(reader);
  EXPECT_TRUE(readOnly->ReadOnly());
  // Emptying is refused with 10763, and the count of 1 shows the record is still there.
  EXPECT_EQ(EngineErrorOf([&] { readOnly->EmptyTable(); }).Code, 10763);
  EXPECT_EQ(readOnly->DataSetRecordCount(), 1);
}

TEST_F(DiskDataSetTest, RawCopyConvertsCountsFailuresAndCleansUpAfterAFailure) {
  CreateTable(first, {"Old",
                      {{"Code", ftInteger},
                       {"Name", ftString, 20},
                       {"Price", ftString, 10},
                       {"Memo", ftMemo},
                       {"Extra", ftInteger}},
                      {Ix("ixOldCode", "Code")},
                      false});
  CreateTable(first,
              {"New",
               {{"Code", ftInteger}, {"Name", ftString, 5}, {"Price", ftFloat}, {"Memo", ftMemo}},
               {Ix("ixNewCode", "Code", ixopt::Unique)},
               false});
  auto source = Open(first, "Old");
  for (int code = 0; code < 250; ++code) {
    std::string name = "n" + std::to_string(code);
    std::string price = std::to_string(code) + ".5";
    if (code == 7) name = "far too long";  // does not fit the new field
    if (code == 8) price = "cheap";        // no number
    source->InitRecordBuffer();
    source->Set("Code", code == 9 ? 10 : code);  // 9 and 10 collide in the new table
    source->Set("Name", name);
    source->Set("Price", price);
    source->Set("Extra", code);
    if (code % 100 == 0) source->SetMemo("Memo", "memo " + std::to_string(code));
    source->AddRecord(true);
  }
  auto target = Open(first, "New");
  // Three records have problems: code 7 with a name too long for 5 characters, code 8 whose price
  // is not a number, and the second record with code 10. The expected 249 shows that exactly one
  // of the 250 source records is left out.
  EXPECT_EQ(source->CopyRawTableData(target.get()), 3);
  EXPECT_FALSE(first.InTransaction());
  EXPECT_EQ(target->DataSetRecordCount(), 249);
  GoTo(*target, 200);
  // The string "200.5" is converted into the float field.
  EXPECT_DOUBLE_EQ(target->Get("Price").AsFloat(), 200.5);
  EXPECT_EQ(target->GetMemo("Memo"), "memo 200");
  GoTo(*target, 7);
  // A name that does not fit the new field is stored as null, not cut.
  EXPECT_TRUE(target->Get("Name").IsNull());
  EXPECT_TRUE(std::filesystem::exists(dir / "dblog.txt"));

  // A copy that fails on its way rolls back what it wrote and holds no lock.
  target->EmptyTable();
  // The callback aborts the copy once progress reaches 60 percent. The bool parameter is not used.
  target->OnUpdateProgress = [](int percent, bool&) {
    if (percent >= 60) throw EAbort("stopped");
  };
  EXPECT_THROW(source->CopyRawTableData(target.get()), EAbort);
  EXPECT_FALSE(first.InTransaction());
  EXPECT_FALSE(target->WriteLocked());
  EXPECT_FALSE(source->ReadLocked());
  // A write through the second connection proves the failed copy left no lock on New.
  auto other = Open(second, "New");
  other->Add({{"Code", 100000}});
  // What the failed copy committed is its first hundreds of records, nothing after them.
  const int32_t count = target->DataSetRecordCount();
  // The remainder of 1 is `other`'s record 100000. The rest must be whole hundreds; for example,
  // two committed hundreds give 201.
  EXPECT_EQ(count % 100, 1);
  EXPECT_LT(count, 249);
}

}  // namespace
