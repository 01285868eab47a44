// The engine dataset's record buffer, record writes with their refusals, auto-increment
// values, the table-wide operations and the lock bracket, on in-memory tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "DataSetTestSupport.h"
#include "engine/dataset/FilterMgr.h"
#include "engine/index/IndexItem.h"
#include "engine/storage/BaseIOInterface.h"
#include "engine/storage/DBLogger.h"
#include "engine/tables/TableHeaderMgr.h"

namespace {

using namespace ds_test;

// Every field type the buffer test stores, plus a unique index on Code and a case-insensitive one
// on Name. The unique ixCode is what the duplicate-key and re-index tests collide on, and
// ftAutoInc on ID feeds the auto-increment test.
const TableSpec kAllTypes{
    "AllTypes",
    {{"Name", ftString, 20},
     {"Small", ftSmallint},
     {"Code", ftInteger},
     {"Count", ftWord},
     {"Flag", ftBoolean},
     {"Ratio", ftFloat},
     {"Price", ftCurrency},
     {"Day", ftDate},
     {"Hour", ftTime},
     {"Stamp", ftDateTime},
     {"ID", ftAutoInc},
     {"Notes", ftMemo},
     {"Picture", ftBlob}},
    {Ix("ixCode", "Code", ixopt::Unique), Ix("ixName", "Name", ixopt::CaseInsensitive)}};

// Fixture for the record tests: each test starts with a fresh in-memory database holding an empty
// AllTypes table and one dataset already open on it. Tests that need a second view of the same
// table open another dataset on db.
class RecordTest : public ::testing::Test {
 protected:
  // The order is needed: the database is opened before the table is created in it, and the table
  // must exist before OpenDataSet opens a dataset on it.
  void SetUp() override {
    db = MemoryDataBase();
    CreateTable(*db, kAllTypes);
    ds = OpenDataSet(*db, "AllTypes");
  }
  // Stores one record at once with only Code and Name set and auto-increment generation on, which
  // is Add's default. Callers pass distinct codes because ixCode refuses duplicates.
  void AddCoded(int code, const std::string& name) { ds->Add({{"Code", code}, {"Name", name}}); }
  int Count() { return ds->DataSetRecordCount(); }

  // db is declared before ds, so members are destroyed in reverse order: the dataset goes first
  // and never outlives the database it was opened on.
  std::unique_ptr<TVorDataBase> db;
  std::unique_ptr<TTestDataSet> ds;
};

TEST_F(RecordTest, BufferHoldsTheStoredRecordAndTrailerForEveryFieldType) {
  // The buffer is the stored record followed by a trailer of dsbuf::TrailerSize bytes. The address
  // and record number read further down come from that trailer through the GetTrailer helpers.
  ASSERT_EQ(ds->RecBufSize(), ds->TableRecordSize() + dsbuf::TrailerSize);
  struct Case {
    const char* Field;
    Variant Value;
  };
  // One value per non-blob type. "Żółw" is 4 characters but 7 bytes in UTF-8, which is why the
  // size marker and the length check below expect 7. 65535 is the largest 16-bit word, and
  // 45000.25 is day 45000 at 06:00.
  const std::vector<Case> cases = {{"Name", "Żółw"},
                                   {"Small", -1234},
                                   {"Code", 7},
                                   {"Count", 65535},
                                   {"Flag", true},
                                   {"Ratio", 2.5},
                                   {"Price", 19.99},
                                   {"Day", Variant::FromDateTime(45000.0)},
                                   {"Hour", Variant::FromDateTime(0.75)},
                                   {"Stamp", Variant::FromDateTime(45000.25)}};
  // Starting from a cleared buffer means fields that are never set, here Picture, stay null, as
  // the null-flag loop below shows.
  ds->InitRecordBuffer();
  for (const Case& c : cases) ds->Set(c.Field, c.Value);
  ds->SetMemo("Notes", "a recipe");
  // true asks for the auto-increment value to be generated; in the empty table ID becomes 1.
  ds->AddRecord(true);

  const uint8_t* rec = ds->RecBuf();
  const auto& def = ds->TableDef();
  // The stored header of the first record: live marker 1, a signature derived from the table ID,
  // record ID 1 and an update count of 0, since the record has never been updated.
  EXPECT_EQ(rec[record::LiveMarkerOffset], 1);
  EXPECT_EQ(le::GetU32(rec + record::SignatureOffset),
            static_cast<uint32_t>(def.TableID()) * 16 + 9);
  EXPECT_EQ(le::GetU32(rec + record::RecordIDOffset), 1u);
  EXPECT_EQ(le::GetU32(rec + record::UpdateCountOffset), 0u);
  EXPECT_NE(ds->Address(), 0u);
  EXPECT_EQ(ds->RecNo(), 1);
  EXPECT_EQ(ds->GetTrailerKeyState(rec), 0);

  // Read back from the file, every value round trips; the auto-increment field got 1.
  ASSERT_TRUE(ds->DataSetFirst());
  for (const Case& c : cases) {
    const Variant v = ds->Get(c.Field);
    // Doubles and dates are compared as floats. Everything else is compared through its text form,
    // so Small compares "-1234" and Flag compares the boolean's string.
    if (c.Value.VarType() == varDouble || c.Value.VarType() == varDate) {
      EXPECT_DOUBLE_EQ(v.AsFloat(), c.Value.AsFloat()) << c.Field;
    } else {
      EXPECT_EQ(v.AsString(), c.Value.AsString()) << c.Field;
    }
  }
  // ID is not among the cases because it was generated, not set.
  EXPECT_EQ(ds->Get("ID").AsInteger(), 1);
  EXPECT_EQ(ds->GetMemo("Notes"), "a recipe");
  // Picture was never written; the GetMemo helper returns an empty string when the field reports
  // null.
  EXPECT_EQ(ds->GetMemo("Picture"), "");

  // Null flags: 1 with a value, 0 without; a string's size marker is its length.
  const TInternalFields& fields = ds->RecordMgr().Fields();
  // Every field, memo and blob included, has a null flag in the stored record, and only Picture
  // lacks a value.
  for (int i = 0; i < fields.Count(); ++i) {
    const bool hasValue = fields.Items(i).FieldName() != "Picture";
    EXPECT_EQ(rec[fields.Items(i).NullFlagOffset()], hasValue ? 1 : 0)
        << fields.Items(i).FieldName();
  }
  const TInternalFieldItem* name = fields.FindField("Name");
  // The marker counts bytes, not characters: 7 for "Żółw".
  EXPECT_EQ(le::GetU16(rec + name->SizeMarkerOffset()), std::string("Żółw").size());
  // The string reports its byte length 7, and the memo reports 8, the length of "a recipe".
  EXPECT_EQ(ds->InternalGetFieldLength(ds->Pos("Name"), rec), 7);
  EXPECT_EQ(ds->InternalGetFieldLength(ds->Pos("Notes"), rec), 8);

  // The bookmark is the address and the record id.
  uint8_t bookmark[8];
  // The bookmark is 8 bytes: the little-endian address followed by the record ID.
  ds->GetBookmarkData(ds->RecBuf(), bookmark);
  EXPECT_EQ(le::GetU32(bookmark), ds->Address());
  EXPECT_EQ(le::GetU32(bookmark + 4), 1u);
  EXPECT_TRUE(ds->BookmarkValid(TBookmark(bookmark, bookmark + 8)));
  // With the record ID byte changed to 2, the ID no longer matches the record at that address, so
  // the bookmark is rejected. An empty bookmark is rejected too.
  bookmark[4] = 2;
  EXPECT_FALSE(ds->BookmarkValid(TBookmark(bookmark, bookmark + 8)));
  EXPECT_FALSE(ds->BookmarkValid(TBookmark()));
}

// These checks run on a cleared buffer only; no record is stored, so each refusal happens inside
// the field write or read itself.
TEST_F(RecordTest, FieldValueErrors) {
  ds->InitRecordBuffer();
  uint8_t* rec = ds->RecBuf();
  // Too long for a string of 20.
  const std::string longText(21, 'x');
  EXPECT_EQ(EngineErrorOf([&] { ds->Set("Name", longText); }).Code, 8581);
  // Values that would be stored as other numbers.
  EXPECT_EQ(EngineErrorOf([&] { ds->Set("Small", 40000); }).Code, 8581);
  EXPECT_EQ(EngineErrorOf([&] { ds->Set("Count", -1); }).Code, 8581);
  // Blob kinds only through streams, and streams only for blob kinds.
  EXPECT_EQ(EngineErrorOf([&] { ds->Get("Notes"); }).Code, 10000);
  bool isNull = false;
  uint8_t data[8];
  EXPECT_EQ(EngineErrorOf([&] {
              ds->DataSetGetFieldDataFromRecBuf(ds->Pos("Notes"), isNull, data, rec);
            }).Code,
            8581);
  TMemoryStream stream;
  EXPECT_EQ(EngineErrorOf([&] {
              ds->DataSetSetFieldStreamFromRecBuf(rec, ds->Pos("Code"), stream, false);
            }).Code,
            10753);
  EXPECT_EQ(EngineErrorOf([&] {
              ds->DataSetGetFieldDataFromRecBuf(ds->Pos("Code"), isNull, stream, rec);
            }).Code,
            8581);
  // A null value clears the field; a short string clears the rest of its area.
  ds->Set("Name", "abcdef");
  ds->Set("Name", "ab");
  const TInternalFieldItem* name = ds->RecordMgr().Fields().FindField("Name");
  EXPECT_EQ(rec[name->DataOffset() + 2], 0);
  // A null value reads back as null and leaves the first data byte zero.
  ds->Set("Name", Variant::Null());
  EXPECT_TRUE(ds->Get("Name").IsNull());
  EXPECT_EQ(rec[name->DataOffset()], 0);
}

TEST_F(RecordTest, DuplicateKeyNamesTheIndexAndChangesNothing) {
  AddCoded(1, "one");
  AddCoded(2, "two");
  // Captured before the refused add, so the check below shows that a refused add uses up no record
  // ID.
  const uint32_t lastID = ds->TableDef().TableHeader()->LastRecordID();
  ds->InitRecordBuffer();
  ds->Set("Code", 2);
  ds->Set("Name", "other");
  // A memo is pending so the test can show the refusal comes before anything reaches the blob
  // interface.
  ds->SetMemo("Notes", "must not be written");
  const EngineError e = EngineErrorOf([&] { ds->AddRecord(true); });
  // The error names the offending index in Message and the method in LogLine, and no write lock is
  // left behind.
  EXPECT_EQ(e.Code, 9729);
  EXPECT_NE(e.Message.find("Index ixCode"), std::string::npos) << e.Message;
  EXPECT_TRUE(e.LogLine.find("TVorDataSet.AddRecord") != std::string::npos) << e.LogLine;
  EXPECT_FALSE(ds->WriteLocked());
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(ds->TableDef().TableHeader()->LastRecordID(), lastID);
  // Nothing was written into the blob interface either.
  std::vector<uint32_t> blobs;
  ds->TableDef().BlobInterface()->ListBlocks(blobs);
  EXPECT_TRUE(blobs.empty());

  // An update to an existing key is refused the same way.
  ASSERT_TRUE(ds->DataSetFirst());
  // The first record in ixCode order has Code 1; changing it to 2 collides with the other record.
  ds->Set("Code", 2);
  const EngineError u = EngineErrorOf([&] { ds->UpdateStoredRecord(); });
  EXPECT_EQ(u.Code, 9729);
  EXPECT_NE(u.Message.find("Index ixCode"), std::string::npos);
  // Both records are still there and the first still has Code 1, so the refused update changed
  // nothing.
  std::vector<Variant> codes = Walk(*ds, "Code");
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].AsInteger(), 1);
}

TEST_F(RecordTest, AutoIncrementGivenValuesMoveTheCounterOnlyUpwards) {
  struct Case {
    bool Generate;
    Variant Given;
    int Stored;
    uint32_t Counter;
  };
  // Trace: generation gives the counter plus one (1, 2). A given 10 above the counter raises it to
  // 10. A given 5 is stored, but the counter stays 10. Generation then gives 11. Null stays null
  // and leaves the counter alone. A given 11 equal to the counter keeps it, and generation then
  // gives 12. A Stored of -1 marks an expected null.
  const std::vector<Case> cases = {{true, Variant(), 1, 1},   {true, Variant(), 2, 2},
                                   {false, 10, 10, 10},       {false, 5, 5, 10},
                                   {true, Variant(), 11, 11}, {false, Variant::Null(), -1, 11},
                                   {false, 11, 11, 11},       {true, Variant(), 12, 12}};
  // Each record gets a fresh code so the unique ixCode never refuses an add here.
  int code = 0;
  for (const Case& c : cases) {
    ds->InitRecordBuffer();
    ds->Set("Code", ++code);
    // An empty Variant means ID is left untouched, while Variant::Null() is written explicitly;
    // IsEmpty tells the two apart.
    if (!c.Given.IsEmpty()) ds->Set("ID", c.Given);
    ds->AddRecord(c.Generate);
    if (c.Stored < 0) {
      EXPECT_TRUE(ds->Get("ID").IsNull()) << code;
    } else {
      EXPECT_EQ(ds->Get("ID").AsInteger(), c.Stored) << code;
    }
    EXPECT_EQ(ds->TableDef().TableHeader()->LastAutoIncValue(), c.Counter) << code;
  }
}

TEST_F(RecordTest, UpdateOfARecordChangedElsewhereIsRefused) {
  AddCoded(1, "one");
  // A second dataset on the same table; both read record 1 before either writes.
  auto other = OpenDataSet(*db, "AllTypes");
  ASSERT_TRUE(ds->DataSetFirst());
  ASSERT_TRUE(other->DataSetFirst());
  other->Set("Name", "changed by the other");
  // The other's update raises the stored update count to 1, as checked after the re-read.
  other->UpdateStoredRecord();

  ds->Set("Name", "mine");
  // ds still holds the buffer it read before the other's update, so its update is refused with
  // 8708 and no write lock stays.
  const EngineError e = EngineErrorOf([&] { ds->UpdateStoredRecord(); });
  EXPECT_EQ(e.Code, 8708);
  EXPECT_FALSE(ds->WriteLocked());
  // Re-reading brings in the other's name and the update count of 1; after that, ds's update
  // succeeds.
  ASSERT_TRUE(ds->DataSetFirst());
  EXPECT_EQ(ds->Get("Name").AsString(), "changed by the other");
  EXPECT_EQ(le::GetU32(ds->RecBuf() + record::UpdateCountOffset), 1u);

  // Read afresh, the update goes through.
  ds->Set("Name", "mine");
  ds->UpdateStoredRecord();
  ASSERT_TRUE(other->DataSetFirst());
  EXPECT_EQ(other->Get("Name").AsString(), "mine");

  // A record deleted elsewhere: 8708 as well.
  ASSERT_TRUE(other->DataSetFirst());
  // DeleteRecord returns 0 when the record is deleted.
  ASSERT_EQ(other->DeleteRecord(), 0);
  ds->Set("Name", "gone");
  EXPECT_EQ(EngineErrorOf([&] { ds->UpdateStoredRecord(); }).Code, 8708);
  // Without a record read: 8710.
  ds->SetRecordState(0);
  EXPECT_EQ(EngineErrorOf([&] { ds->UpdateStoredRecord(); }).Code, 8710);
}

TEST_F(RecordTest, DeleteOfAnotherBufferReturnsMinusOneAndDeletesNothing) {
  AddCoded(1, "one");
  AddCoded(2, "two");
  ASSERT_TRUE(ds->DataSetFirst());
  // A copy of the whole buffer, trailer included, taken while record 1 is current.
  std::vector<uint8_t> first(ds->RecBuf(), ds->RecBuf() + ds->RecBufSize());
  ASSERT_TRUE(ds->DataSetNext());
  // ds now stands on record 2, and deleting through record 1's copy returns -1, deletes nothing
  // and leaves no write lock.
  EXPECT_EQ(ds->DeleteRecord(first.data()), -1);
  EXPECT_EQ(Count(), 2);
  EXPECT_FALSE(ds->WriteLocked());
  // The record itself goes, and the dataset stands on its neighbour.
  std::vector<uint8_t> second(ds->RecBuf(), ds->RecBuf() + ds->RecBufSize());
  // A copy of the current buffer deletes record 2, and the dataset moves to record 1, the
  // remaining neighbour.
  EXPECT_EQ(ds->DeleteRecord(second.data()), 0);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(ds->Get("Code").AsInteger(), 1);
}

TEST_F(RecordTest, DeleteAfterTheRecordWasReplacedElsewhereIsRefused) {
  AddCoded(1, "one");
  ds->SetMemo("Notes", "");
  auto other = OpenDataSet(*db, "AllTypes");
  ASSERT_TRUE(ds->DataSetFirst());
  ASSERT_TRUE(other->DataSetFirst());
  // The other deletes the record and adds a new one with the same Code 1, so the table again holds
  // one record, just not the one ds read.
  ASSERT_EQ(other->DeleteRecord(), 0);
  other->InitRecordBuffer();
  other->Set("Code", 1);
  other->Set("Name", "replacement");
  other->SetMemo("Notes", "the replacement's memo");
  other->AddRecord(true);
  // A bracket of this dataset sees the change before the delete begins.
  EXPECT_EQ(Count(), 1);
  // The delete is refused with 8708, and the replacement and its memo survive.
  EXPECT_EQ(EngineErrorOf([&] { ds->DeleteRecord(); }).Code, 8708);
  EXPECT_FALSE(ds->WriteLocked());
  ASSERT_TRUE(other->DataSetFirst());
  EXPECT_EQ(other->Get("Name").AsString(), "replacement");
  EXPECT_EQ(other->GetMemo("Notes"), "the replacement's memo");
}

TEST_F(RecordTest, MemoChangesSurviveReReadsAndReachTheFile) {
  AddCoded(1, "one");
  AddCoded(2, "two");
  auto other = OpenDataSet(*db, "AllTypes");
  // A filter that reads records whenever the table changed: its preparation inside the
  // update's bracket reads records, which must not drop the pending memo.
  ds->SetRecordFilter([](TVorDataSet&, const uint8_t*) { return true; });
  ds->PrepareFilter();
  ASSERT_TRUE(ds->FilterActive());

  ASSERT_TRUE(ds->DataSetFirst());
  // The memo stays pending in ds until UpdateStoredRecord posts it.
  ds->SetMemo("Notes", "first recipe");
  // Another dataset changes the table: the update's bracket sees the change.
  ASSERT_TRUE(other->DataSetLast());
  other->Set("Name", "two again");
  other->UpdateStoredRecord();
  // A re-read of the same record keeps the pending value.
  ASSERT_TRUE(ds->SetToRecord(ds->Address(), nullptr, true, false));
  EXPECT_EQ(ds->GetMemo("Notes"), "first recipe");
  ds->UpdateStoredRecord();

  // Changed again, and then emptied.
  ds->SetMemo("Notes", "second recipe, longer than the first one " + std::string(900, 'x'));
  ds->UpdateStoredRecord();
  ds->ResetFilter();

  // Closing and reopening shows the value came from the stored data, not from a pending one.
  ds->CloseDataSet();
  ds->DataSetOpen();
  ASSERT_TRUE(ds->DataSetFirst());
  EXPECT_EQ(ds->GetMemo("Notes"),
            "second recipe, longer than the first one " + std::string(900, 'x'));
  // Emptying the memo is seen by the other dataset and leaves no blob blocks at all.
  ds->SetMemo("Notes", "");
  ds->UpdateStoredRecord();
  ASSERT_TRUE(other->DataSetFirst());
  EXPECT_EQ(other->GetMemo("Notes"), "");
  std::vector<uint32_t> blobs;
  ds->TableDef().BlobInterface()->ListBlocks(blobs);
  EXPECT_TRUE(blobs.empty());

  // Moving to another record drops a pending value that was never posted.
  ds->SetMemo("Notes", "never posted");
  // Moving away and back discards the memo that was never posted.
  ASSERT_TRUE(ds->DataSetNext());
  ASSERT_TRUE(ds->DataSetPrior());
  EXPECT_EQ(ds->GetMemo("Notes"), "");
  // A pending value is shown only for its own record.
  ds->SetMemo("Notes", "pending");
  ASSERT_TRUE(other->DataSetLast());
  // Read against the other dataset's buffer for the last record, ds's pending memo is not shown.
  EXPECT_EQ(ds->GetMemo(other->RecBuf(), "Notes"), "");
}

TEST_F(RecordTest, ReIndexWithADuplicateKey) {
  for (int code = 1; code <= 5; ++code) AddCoded(code, "n" + std::to_string(code));
  // A record stored behind the indexes' back, with the key of record 3.
  ASSERT_TRUE(ds->DataSetFirst());
  ASSERT_TRUE(ds->DataSetNext());
  ASSERT_TRUE(ds->DataSetNext());
  // Only the stored record (TableRecordSize, without the trailer) of Code 3, given record ID 99
  // and appended straight to the record manager, so no index knows of it.
  std::vector<uint8_t> copy(ds->RecBuf(), ds->RecBuf() + ds->TableRecordSize());
  le::PutU32(copy.data() + record::RecordIDOffset, 99);
  ds->RecordMgr().AppendRecord(copy);

  const uint32_t counter = ds->TableDef().TableHeader()->ChangeCounter();
  // ReIndex(false) is refused with 9729 on the duplicate and leaves no lock. ReIndex(true)
  // succeeds, raises the change counter and leaves 5 records with codes 1 to 5.
  EXPECT_EQ(EngineErrorOf([&] { ds->ReIndex(false); }).Code, 9729);
  EXPECT_FALSE(ds->WriteLocked());
  std::vector<int> percents;
  // The callback receives a percentage and a cancel flag; the reported values never go down and
  // end at 100.
  ds->OnUpdateProgress = [&](int percent, bool&) { percents.push_back(percent); };
  ds->ReIndex(true);
  EXPECT_GT(ds->TableDef().TableHeader()->ChangeCounter(), counter);
  EXPECT_EQ(Count(), 5);
  std::vector<Variant> codes = Walk(*ds, "Code");
  ASSERT_EQ(codes.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(codes[static_cast<size_t>(i)].AsInteger(), i + 1);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));

  // A cancelled re-index stops.
  ds->OnUpdateProgress = [](int, bool& cancel) { cancel = true; };
  ds->ReIndex(true);
  EXPECT_LE(Count(), 1);
}

TEST_F(RecordTest, EmptyTableKeepsTheRecordIdCounter) {
  for (int code = 1; code <= 3; ++code) AddCoded(code, "x");
  // A memo is posted on the current record so there is a blob block for EmptyTable to remove.
  ds->SetMemo("Notes", "memo");
  ds->UpdateStoredRecord();
  ds->EmptyTable();
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(ds->DataSetFirst());
  std::vector<uint32_t> blocks;
  // Both the record and the blob interfaces are left with no blocks.
  ds->TableDef().RecordInterface()->ListBlocks(blocks);
  EXPECT_TRUE(blocks.empty());
  ds->TableDef().BlobInterface()->ListBlocks(blocks);
  EXPECT_TRUE(blocks.empty());
  AddCoded(1, "again");
  // IDs 1 to 3 were used before emptying, so the next record gets 4: emptying keeps the record ID
  // counter.
  EXPECT_EQ(ds->RecordID(), 4u);
  EXPECT_EQ(Walk(*ds, "Code").size(), 1u);
}

TEST_F(RecordTest, ReadOnlyDatasetsAndMissingPrivilegesChangeNothing) {
  AddCoded(1, "one");
  ds->CloseDataSet();
  // Read-only is changed between close and open, so the flag takes effect at open.
  ds->SetReadOnly(true);
  ds->DataSetOpen();
  ASSERT_TRUE(ds->DataSetFirst());
  const std::vector<std::function<void()>> writes = {
      [&] { ds->AddRecord(true); }, [&] { ds->UpdateStoredRecord(); }, [&] { ds->DeleteRecord(); },
      [&] { ds->EmptyTable(); }, [&] { ds->ReIndex(true); }};
  // Each of the five writes is refused with 10763.
  for (const auto& write : writes) EXPECT_EQ(EngineErrorOf(write).Code, 10763);
  ds->CloseDataSet();
  ds->SetReadOnly(false);
  ds->DataSetOpen();
  EXPECT_EQ(Count(), 1);

  // A table mask without "Delete data": no delete and no emptying.
  ds->TableDef().SetPrivileges(privilege::InsertData | privilege::UpdateData);
  ASSERT_TRUE(ds->DataSetFirst());
  EXPECT_EQ(EngineErrorOf([&] { ds->EmptyTable(); }).Code, 10624);
  EXPECT_EQ(EngineErrorOf([&] { ds->DeleteRecord(); }).Code, 10624);
  EXPECT_EQ(Count(), 1);

  // Field privileges follow the state: inserting needs "Insert data", editing "Update data".
  TInternalFieldItem& notes = ds->RecordMgr().Fields().Items(ds->Pos("Notes"));
  notes.SetPrivileges(privilege::UpdateData);
  ds->ForceState(dsInsert);
  EXPECT_EQ(EngineErrorOf([&] { ds->SetMemo("Notes", "x"); }).Code, 10624);
  ds->ForceState(dsEdit);
  EXPECT_EQ(EngineErrorOf([&] { ds->SetMemo("Notes", "x"); }).Code, 0);
  notes.SetPrivileges(privilege::InsertData);
  EXPECT_EQ(EngineErrorOf([&] { ds->SetMemo("Notes", "y"); }).Code, 10624);
  ds->ForceState(dsInsert);
  EXPECT_EQ(EngineErrorOf([&] { ds->SetMemo("Notes", "y"); }).Code, 0);
  ds->ForceState(dsInactive);
}

TEST_F(RecordTest, AFailedHeaderReadLeavesNoBracket) {
  AddCoded(1, "one");
  TTableHeader& header = *ds->TableDef().TableHeader();
  TBaseIOInterface& io = *header.Mgr().IOInterface();
  std::vector<uint8_t> saved = header.Buffer();
  std::vector<uint8_t> damaged = saved;
  // A different table ID written straight into the header block through the IO interface makes the
  // next header read fail.
  le::PutU32(damaged.data() + tblhdr::TableIDOffset, 4321);
  io.WriteBlock(header.Address(), static_cast<uint32_t>(damaged.size()), damaged.data());
  // BeginRead, DataSetFirst and an add each fail with 8961 and leave neither a read nor a write
  // lock held.
  EXPECT_EQ(EngineErrorOf([&] { ds->BeginRead(); }).Code, 8961);
  EXPECT_FALSE(ds->ReadLocked());
  EXPECT_EQ(EngineErrorOf([&] { ds->DataSetFirst(); }).Code, 8961);
  EXPECT_FALSE(ds->ReadLocked());
  EXPECT_EQ(EngineErrorOf([&] { AddCoded(2, "two"); }).Code, 8961);
  EXPECT_FALSE(ds->WriteLocked());
  // Restoring the saved bytes lets the same add succeed.
  io.WriteBlock(header.Address(), static_cast<uint32_t>(saved.size()), saved.data());
  AddCoded(2, "two");
  EXPECT_EQ(Count(), 2);
}

TEST(DataSetChecks, NamesAndStates) {
  struct Case {
    const char* Name;
    bool Reserved;
  };
  // "all" in any letter case and the empty name are refused with 10041, and the message ends in "
  // - Table: " plus the name. Near names such as "alle" and "al" pass.
  for (const Case c : std::vector<Case>{{"all", true},
                                        {"ALL", true},
                                        {"All", true},
                                        {"", true},
                                        {"alle", false},
                                        {"Dania", false},
                                        {"al", false}}) {
    const EngineError e = EngineErrorOf([&] { TVorDataSet::ValidateObjectName(c.Name, "Table"); });
    EXPECT_EQ(e.Code, c.Reserved ? 10041 : 0) << c.Name;
    if (c.Reserved) {
      EXPECT_TRUE(e.Message.ends_with(std::string(" - Table: ") + c.Name)) << e.Message;
    }
  }
  // A dataset without a database gives 10112, and with a database but nothing else set it gives
  // 10024. An add on the closed dataset gives -1, and opening a missing table fails and leaves it
  // closed.
  TTestDataSet ds;
  EXPECT_EQ(EngineErrorOf([&] { ds.DataSetOpen(); }).Code, 10112);
  auto db = MemoryDataBase();
  ds.SetDataBase(db.get());
  EXPECT_EQ(EngineErrorOf([&] { ds.DataSetOpen(); }).Code, 10024);
  EXPECT_EQ(EngineErrorOf([&] { ds.AddRecord(true); }).Code, -1);  // closed dataset
  ds.SetTableName("Missing");
  ds.SetMemory(true);
  EXPECT_NE(EngineErrorOf([&] { ds.DataSetOpen(); }).Code, 0);
  EXPECT_FALSE(ds.Opened());
  EXPECT_EQ(EngineErrorOf([&] { ds.CheckIndexesPresent(); }).Code, 9997);
}

TEST(DataSetChecks, DefinitionsForTheFramework) {
  auto db = MemoryDataBase();
  // ixNameCity passes "City" as its descending field and is case-insensitive; ixAge is unique and
  // primary.
  CreateTable(*db, {"Defs",
                    {{"Name", ftString, 30}, {"City", ftString, 10}, {"Age", ftInteger}},
                    {Ix("ixNameCity", "Name;City", ixopt::CaseInsensitive, "City"),
                     Ix("ixAge", "Age", ixopt::Unique | ixopt::Primary)}});
  auto ds = OpenDataSet(*db, "Defs");
  // ixNameCity, not the primary ixAge, is current after open.
  EXPECT_EQ(ds->CurrentIndexName(), "ixNameCity");
  EXPECT_EQ(ds->VisibleIndexCount(), 2);
  TFieldDefs fieldDefs(nullptr);
  for (int i = 0; i < 3; ++i) ds->GetFieldDefFromField(i, fieldDefs);
  EXPECT_EQ(fieldDefs[0].Name(), "Name");
  EXPECT_EQ(fieldDefs[0].Size(), 30);
  EXPECT_EQ(fieldDefs[2].DataType(), ftInteger);
  // An integer field's definition reports size 0, while a string reports its length.
  EXPECT_EQ(fieldDefs[2].Size(), 0);
  TIndexDefs indexDefs(nullptr);
  ds->GetIndexDefFromIndex(0, indexDefs);
  ds->GetIndexDefFromIndex(1, indexDefs);
  EXPECT_EQ(indexDefs[0].Fields(), "Name;City");
  EXPECT_EQ(indexDefs[0].DescFields(), "City");
  // No case-insensitive fields were given, yet both fields are listed, and ixDescending appears in
  // the options because DescFields was set.
  EXPECT_EQ(indexDefs[0].CaseInsFields(), "Name;City");
  EXPECT_EQ(indexDefs[0].Options(), ixCaseInsensitive | ixDescending);
  EXPECT_EQ(indexDefs[1].Options(), ixUnique | ixPrimary);
  EXPECT_EQ(ds->FindIndexForFields("Age"), "ixAge");
  // No index is found for City alone, so the lookup fails with 9997.
  EXPECT_EQ(EngineErrorOf([&] { ds->FindIndexForFields("City"); }).Code, 9997);

  // A table without indexes has only the hidden one, which is then current.
  CreateTable(*db, {"NoIndex", {{"Value", ftInteger}}, {}});
  auto plain = OpenDataSet(*db, "NoIndex");
  EXPECT_EQ(plain->CurrentIndexName(), LogicalRecNoIndexName);
  EXPECT_EQ(plain->VisibleIndexCount(), 0);
  EXPECT_EQ(EngineErrorOf([&] { plain->CheckIndexesPresent(); }).Code, 9997);
  // Inserted as 3, 2, 1, and the walk starts with 3: the hidden index keeps insertion order, not
  // value order.
  for (int v = 3; v > 0; --v) plain->Add({{"Value", v}});
  std::vector<Variant> values = Walk(*plain, "Value");
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].AsInteger(), 3);  // in the order of insertion
}

}  // namespace
