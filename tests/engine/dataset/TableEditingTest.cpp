// The table component through the framework's own API: every field type, editing with
// bookmarks and record numbers, refused values, failed posts and deletes, blobs, filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "ConnTestSupport.h"
#include "engine/dataset/BlobStream.h"
#include "platform/DateTime.h"
#include "platform/data/BlobFields.h"
#include "platform/data/Field.h"

namespace {

using namespace conn_test;

// Each test gets a new database file with FDb open. Open attaches a table to FDb, or to the given
// connection, and opens it.
class TableTest : public DiskDatabaseTest {
 protected:
  void SetUp() override {
    CreateFile();
    Configure(FDb);
    FDb.Open();
  }
  void Open(TVorTable& table, const std::string& name, TVorDataBase* db = nullptr) {
    table.SetDataBase(db != nullptr ? db : &FDb);
    table.SetTableName(name);
    table.Open();
  }
  // A table of integer keys 1..count with a name and a number, ordered by ID.
  void MakeNumbers(const std::string& name, int count) {
    CreateTable(FDb, name, {{"ID", ftInteger}, {"Name", ftString, 20}, {"N", ftInteger}},
                {{"ixID", "ID", ixPrimary | ixUnique}, {"ixName", "Name", ixCaseInsensitive}});
    TVorTable t;
    Open(t, name);
    for (int i = 1; i <= count; ++i) {
      // Every row starts with N at 0 and Name "N" plus its ID, so later tests can find a row by
      // name (for example "N12") or mark one by setting N.
      t.InsertRecord({Variant(i), Variant("N" + std::to_string(i)), Variant(0)});
    }
  }
  // Moves the cursor from First to Eof, so the caller's position is lost. Values follow the
  // current index and any active filter.
  static std::vector<int64_t> Column(TVorTable& t, const std::string& field) {
    std::vector<int64_t> values;
    t.First();
    while (!t.Eof()) {
      values.push_back(t.FieldByName(field)->AsInteger());
      t.Next();
    }
    return values;
  }

  TVorDataBase FDb;
};

TEST_F(TableTest, EveryFieldTypeRoundTripsAndTheDefinitionSurvivesAReconnect) {
  // One field of each type, in an order that the FieldDefs read back after the reconnect must
  // repeat.
  const std::vector<FieldSpec> fields = {
      {"S", ftString, 255}, {"SI", ftSmallint}, {"I", ftInteger},  {"W", ftWord},
      {"B", ftBoolean},     {"F", ftFloat},     {"C", ftCurrency}, {"D", ftDate},
      {"T", ftTime},        {"DT", ftDateTime}, {"A", ftAutoInc},  {"BL", ftBlob},
      {"M", ftMemo},        {"G", ftGraphic},   {"FM", ftFmtMemo}};
  CreateTable(FDb, "AllTypes", fields,
              {{"ixI", "I", ixPrimary | ixUnique},
               {"ixSD", "S;D", ixCaseInsensitive | ixDescending},
               {"ixW", "W", 0}});
  const TDateTime date = EncodeDateTime({2024, 2, 29, 0, 0, 0, 0});
  // Only the time of day matters for T, so its date part is given as 1899-12-30.
  const TDateTime time = EncodeDateTime({1899, 12, 30, 13, 45, 30, 250});
  const TDateTime stamp = EncodeDateTime({1999, 12, 31, 23, 59, 58, 0});
  // Fourteen bytes with NULs inside and a 0xFF, so the blob must keep its full length rather than
  // stop at a zero.
  const std::string binary("\0\x01\xFFzero\0inside", 14);
  const std::string longText(5000, 'L');
  {
    TVorTable t;
    Open(t, "AllTypes");
    t.Insert();
    t.FieldByName("S")->SetAsString(std::string(255, 's'));
    t.FieldByName("SI")->SetAsInteger(-32768);
    t.FieldByName("I")->SetAsInteger(2147483647);
    t.FieldByName("W")->SetAsInteger(65535);
    t.FieldByName("B")->SetAsBoolean(true);
    t.FieldByName("F")->SetAsFloat(-1.25e-300);
    t.FieldByName("C")->SetAsFloat(1234.56);
    t.FieldByName("D")->SetAsDateTime(date);
    t.FieldByName("T")->SetAsDateTime(time);
    t.FieldByName("DT")->SetAsDateTime(stamp);
    t.FieldByName("BL")->SetAsString(binary);
    t.FieldByName("M")->SetAsString(longText);
    t.FieldByName("G")->SetAsString("GIF89a");
    t.FieldByName("FM")->SetAsString("{\\rtf1}");
    t.Post();
    // A second record: every field without a value but the key and the counter.
    t.Insert();
    // ID -1 sorts before 2147483647 in ixI, so this record comes first. Its autoinc A is 2 because
    // it was inserted second.
    t.FieldByName("I")->SetAsInteger(-1);
    t.Post();
  }
  // Reconnecting makes FieldDefs and IndexDefs come back from the file rather than from the
  // creation call.
  FDb.Close();
  FDb.Open();
  TVorTable t;
  Open(t, "AllTypes");
  ASSERT_EQ(t.FieldDefs().Count(), static_cast<int>(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    const TFieldDef& def = t.FieldDefs()[static_cast<int>(i)];
    EXPECT_EQ(def.Name(), fields[i].Name);
    EXPECT_EQ(def.DataType(), fields[i].Type) << def.Name();
    if (fields[i].Type == ftString) {
      EXPECT_EQ(def.Size(), 255);
    }
  }
  ASSERT_EQ(t.IndexDefs().Count(), 3);
  EXPECT_EQ(t.IndexDefs()[0].Name(), "ixI");
  EXPECT_EQ(t.IndexDefs()[0].Options() & (ixPrimary | ixUnique), ixPrimary | ixUnique);
  EXPECT_EQ(t.IndexDefs()[1].Fields(), "S;D");
  EXPECT_EQ(t.IndexDefs()[1].Options() & (ixCaseInsensitive | ixDescending),
            ixCaseInsensitive | ixDescending);
  EXPECT_EQ(t.IndexDefs()[2].Fields(), "W");

  ASSERT_EQ(t.RecordCount(), 2);
  t.First();  // ordered by I: -1 first
  EXPECT_EQ(t.FieldByName("I")->AsInteger(), -1);
  EXPECT_TRUE(t.FieldByName("S")->IsNull());
  EXPECT_TRUE(t.FieldByName("D")->IsNull());
  EXPECT_TRUE(t.FieldByName("M")->IsNull());
  EXPECT_EQ(t.FieldByName("A")->AsInteger(), 2);
  t.Next();
  EXPECT_EQ(t.FieldByName("S")->AsString(), std::string(255, 's'));
  EXPECT_EQ(t.FieldByName("SI")->AsInteger(), -32768);
  EXPECT_EQ(t.FieldByName("I")->AsInteger(), 2147483647);
  EXPECT_EQ(t.FieldByName("W")->AsInteger(), 65535);
  EXPECT_TRUE(t.FieldByName("B")->AsBoolean());
  EXPECT_EQ(t.FieldByName("F")->AsFloat(), -1.25e-300);
  EXPECT_EQ(t.FieldByName("C")->AsFloat(), 1234.56);
  EXPECT_EQ(t.FieldByName("D")->AsDateTime(), date);
  // T and DT are compared within 1e-9, while D, having no time part, must come back exactly.
  EXPECT_NEAR(t.FieldByName("T")->AsDateTime(), time, 1e-9);
  EXPECT_NEAR(t.FieldByName("DT")->AsDateTime(), stamp, 1e-9);
  EXPECT_EQ(t.FieldByName("A")->AsInteger(), 1);
  EXPECT_EQ(t.FieldByName("BL")->AsString(), binary);
  EXPECT_EQ(t.FieldByName("M")->AsString(), longText);
  EXPECT_EQ(t.FieldByName("G")->AsString(), "GIF89a");
  EXPECT_EQ(t.FieldByName("FM")->AsString(), "{\\rtf1}");
}

TEST_F(TableTest, EditingWithBookmarksAndRecordNumbers) {
  MakeNumbers("T", 10);
  TVorTable t;
  Open(t, "T");
  EXPECT_EQ(t.RecordCount(), 10);
  // A freshly opened table stands on its first record.
  EXPECT_EQ(t.RecNo(), 1);
  t.SetRecNo(7);
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 7);
  EXPECT_EQ(t.RecNo(), 7);
  const TBookmark seven = t.GetBookmark();
  // Edit and post: the position stays on the record.
  t.Edit();
  t.FieldByName("N")->SetAsInteger(70);
  t.Post();
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 7);
  // Cancel drops the change.
  t.Edit();
  t.FieldByName("N")->SetAsInteger(-1);
  t.Cancel();
  EXPECT_EQ(t.FieldByName("N")->AsInteger(), 70);
  // Insert in the middle of the key order lands in its place.
  t.Insert();
  t.FieldByName("ID")->SetAsInteger(11);
  t.FieldByName("Name")->SetAsString("eleven");
  t.Post();
  // ID 11 is above every other key, so after Post the cursor sits on it as record 11 of 11.
  EXPECT_EQ(t.RecNo(), 11);
  EXPECT_EQ(t.RecordCount(), 11);
  t.First();
  t.GotoBookmark(seven);
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 7);
  EXPECT_TRUE(t.BookmarkValid(seven));
  // Deleting moves to the next record; the bookmark of the deleted record is refused.
  t.Delete();
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 8);
  EXPECT_FALSE(t.BookmarkValid(seven));
  const EngineError e = EngineErrorOf([&] { t.GotoBookmark(seven); });
  // The deleted record's bookmark raises 10021, and the cursor stays on ID 8.
  EXPECT_EQ(e.Code, 10021);
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 8);
  // A new record may take the freed slot: the old bookmark still does not reach it.
  t.InsertRecord({Variant(100), Variant("hundred"), Variant(0)});
  EXPECT_EQ(EngineErrorOf([&] { t.GotoBookmark(seven); }).Code, 10021);
  // ID 7 is missing and 100 comes last in ID order.
  EXPECT_EQ(Column(t, "ID"), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 100}));
  t.Last();
  EXPECT_EQ(t.RecNo(), 11);
  // Record numbers outside the table do nothing.
  for (int n : {0, -3, 12}) {
    t.SetRecNo(n);
    EXPECT_EQ(t.RecNo(), 11);
  }
  // Changing the index changes the order; an index of another letter case is the same one.
  t.SetIndexName("IXNAME");
  EXPECT_EQ(t.IndexName(), "ixName");
  t.First();
  EXPECT_EQ(t.FieldByName("Name")->AsString(), "eleven");
  // An unknown index name raises 9997 and keeps the current index.
  EXPECT_EQ(EngineErrorOf([&] { t.SetIndexName("nope"); }).Code, 9997);
  EXPECT_EQ(t.IndexName(), "ixName");
  // Choosing by field names selects the index whose fields are ID, and IndexName reports it.
  t.SetIndexFieldNames("ID");
  EXPECT_EQ(t.IndexName(), "ixID");
  EXPECT_EQ(t.IndexFieldNames(), "ID");
}

// Random inserts, edits (some moving the key, some refused, some cancelled) and deletes
// through the framework's API against a map of the rows; order, counts, record numbers and
// bookmarks are compared along the way and after a reconnect.
TEST_F(TableTest, RandomEditingAgreesWithAModel) {
  CreateTable(FDb, "R", {{"ID", ftInteger}, {"V", ftInteger}, {"Name", ftString, 10}},
              {{"ixID", "ID", ixPrimary | ixUnique}, {"ixName", "Name", ixCaseInsensitive}});
  TVorTable t;
  Open(t, "R");
  // model maps ID to V and stands in for the table. bookmarks holds each live ID's bookmark taken
  // after its last post. deleted keeps the bookmarks of deleted records, which must stay invalid.
  std::map<int, int64_t> model;
  std::map<int, TBookmark> bookmarks;
  std::vector<TBookmark> deleted;
  std::mt19937 random(2024);
  // Picks a key uniformly. It is only called when the model is non-empty, because an empty model
  // always takes the insert branch.
  auto pick = [&] {
    auto it = model.begin();
    std::advance(it, static_cast<long>(random() % model.size()));
    return it->first;
  };
  // Compares the ID column with the model's sorted keys, the record count, one random record
  // number, and every bookmark: deleted ones must be invalid, and live ones must reach their row
  // with the model's V.
  auto check = [&] {
    std::vector<int64_t> keys;
    for (const auto& entry : model) keys.push_back(entry.first);
    ASSERT_EQ(Column(t, "ID"), keys);
    ASSERT_EQ(t.RecordCount(), static_cast<int>(model.size()));
    // Returning here avoids random() % 0 below.
    if (model.empty()) return;
    // n runs from 1 to the size, and keys[n - 1] is the ID expected at that record number.
    const int n = static_cast<int>(random() % model.size()) + 1;
    t.SetRecNo(n);
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), keys[static_cast<size_t>(n - 1)]);
    EXPECT_EQ(t.RecNo(), n);
    for (const TBookmark& gone : deleted) EXPECT_FALSE(t.BookmarkValid(gone));
    for (const auto& [id, bookmark] : bookmarks) {
      if (!t.BookmarkValid(bookmark)) continue;
      t.GotoBookmark(bookmark);
      EXPECT_EQ(t.FieldByName("ID")->AsInteger(), id);
      EXPECT_EQ(t.FieldByName("V")->AsInteger(), model.at(id));
    }
  };
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    // op 0 to 3 inserts, 4 to 7 edits and 8 to 9 deletes. An empty model forces an insert.
    const unsigned op = random() % 10;
    if (op < 4 || model.empty()) {
      // With IDs from 1 to 120, duplicates become common as the model fills. Names repeat every 7
      // IDs, which the non-unique ixName allows.
      const int id = static_cast<int>(random() % 120) + 1;
      const int64_t v = static_cast<int64_t>(random() % 1000);
      t.Insert();
      t.FieldByName("ID")->SetAsInteger(id);
      t.FieldByName("V")->SetAsInteger(v);
      t.FieldByName("Name")->SetAsString("n" + std::to_string(id % 7));
      if (model.count(id) != 0) {
        // A duplicate ID fails Post, and Cancel is needed to leave insert state before the next
        // step.
        ASSERT_EQ(EngineErrorOf([&] { t.Post(); }).Code, 9729);
        t.Cancel();
      } else {
        t.Post();
        model[id] = v;
        ASSERT_EQ(t.FieldByName("ID")->AsInteger(), id);
        bookmarks[id] = t.GetBookmark();
      }
    } else if (op < 8) {
      const int id = pick();
      ASSERT_TRUE(t.FindKey({Variant(id)}));
      const int64_t v = static_cast<int64_t>(random() % 1000);
      // One edit in three moves the key to a random ID, which may equal the current one or another
      // record's.
      const int target = random() % 3 == 0 ? static_cast<int>(random() % 120) + 1 : id;
      t.Edit();
      t.FieldByName("V")->SetAsInteger(v);
      t.FieldByName("ID")->SetAsInteger(target);
      // One edit in five is cancelled before Post, and the old ID must return.
      if (random() % 5 == 0) {
        t.Cancel();
        EXPECT_EQ(t.FieldByName("ID")->AsInteger(), id);
      } else if (target != id && model.count(target) != 0) {
        ASSERT_EQ(EngineErrorOf([&] { t.Post(); }).Code, 9729);
        t.Cancel();
        EXPECT_EQ(t.FieldByName("V")->AsInteger(), model.at(id));
      } else {
        t.Post();
        model.erase(id);
        model[target] = v;
        // The old ID's bookmark is dropped before a new one is taken, which also covers a target
        // equal to id.
        bookmarks.erase(id);
        ASSERT_EQ(t.FieldByName("ID")->AsInteger(), target);
        bookmarks[target] = t.GetBookmark();
      }
    } else {
      const int id = pick();
      ASSERT_TRUE(t.FindKey({Variant(id)}));
      // The bookmark is taken before Delete so that check can later confirm it is refused.
      deleted.push_back(t.GetBookmark());
      t.Delete();
      model.erase(id);
      bookmarks.erase(id);
    }
    // Every step, whether posted, refused or cancelled, must end in browse state with no write
    // lock.
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_FALSE(t.WriteLocked());
    if (step % 25 == 24) check();
    // Midway through, a full reconnect checks that the order, counts and bookmarks taken before it
    // still hold.
    if (step == 200) {
      t.Close();
      FDb.Close();
      FDb.Open();
      t.Open();
      check();
    }
  }
  check();
}

TEST_F(TableTest, AnAppendedRecordIsCurrentAfterItsPost) {
  CreateTable(FDb, "A", {{"ID", ftInteger}, {"Name", ftString, 10}},
              {{"ixID", "ID", ixPrimary | ixUnique}});
  TVorTable t;
  Open(t, "A");
  std::vector<int> stored;
  for (int id : {5, 1, 9, 3, 7}) {
    SCOPED_TRACE(id);
    t.Append();
    t.FieldByName("ID")->SetAsInteger(id);
    t.FieldByName("Name")->SetAsString("a" + std::to_string(id));
    t.Post();
    // stored is kept sorted like ixID, so the expected record number is the appended ID's 1-based
    // position. For example, after 5, 1 and 9, appending 3 gives {1, 3, 5, 9} and record number 2.
    stored.insert(std::lower_bound(stored.begin(), stored.end(), id), id);
    ASSERT_EQ(t.FieldByName("ID")->AsInteger(), id);
    EXPECT_EQ(t.RecNo(), std::lower_bound(stored.begin(), stored.end(), id) - stored.begin() + 1);
  }
}

TEST_F(TableTest, TableWithoutIndexesKeepsInsertionOrder) {
  CreateTable(FDb, "Plain", {{"V", ftInteger}});
  TVorTable t;
  Open(t, "Plain");
  EXPECT_EQ(t.IndexName(), "");
  EXPECT_EQ(t.IndexDefs().Count(), 0);
  for (int v : {5, 3, 9}) t.AppendRecord({Variant(v)});
  EXPECT_EQ(Column(t, "V"), (std::vector<int64_t>{5, 3, 9}));
  // Without an index, FindKey and SetRange both raise 9997.
  EXPECT_EQ(EngineErrorOf([&] { t.FindKey({Variant(3)}); }).Code, 9997);
  EXPECT_EQ(EngineErrorOf([&] { t.SetRange({Variant(3)}, {Variant(3)}); }).Code, 9997);
}

TEST_F(TableTest, ValuesThatDoNotFitAreRefusedBeforeAnythingIsStored) {
  CreateTable(
      FDb, "Small",
      {{"ID", ftInteger}, {"S", ftString, 5}, {"SI", ftSmallint}, {"W", ftWord}, {"D", ftDate}},
      {{"ixID", "ID", ixUnique}});
  TVorTable t;
  Open(t, "Small");
  // Only four values are given, so D stays null. The loop below checks it remains so.
  t.InsertRecord({Variant(1), Variant("ok"), Variant(1), Variant(1)});
  struct Case {
    const char* Field;
    std::function<void(TField*)> Set;
  };
  const std::vector<Case> cases = {
      {"S", [](TField* f) { f->SetAsString("sixsix"); }},
      {"SI", [](TField* f) { f->SetAsInteger(40000); }},
      {"SI", [](TField* f) { f->SetAsString("12x"); }},
      {"W", [](TField* f) { f->SetAsInteger(-1); }},
      {"W", [](TField* f) { f->SetAsInteger(70000); }},
      {"ID", [](TField* f) { f->SetAsString("one"); }},
      {"ID", [](TField* f) { f->SetAsFloat(1e12); }},
      {"D", [](TField* f) { f->SetAsString("2023-02-30"); }},
      {"D", [](TField* f) { f->SetAsDateTime(1e9); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Field);
    // Each Set must throw before touching the record, so the following Post stores the record
    // unchanged and every field keeps its first value.
    t.Edit();
    EXPECT_ANY_THROW(c.Set(t.FieldByName(c.Field)));
    t.Post();
    EXPECT_EQ(t.FieldByName("S")->AsString(), "ok");
    EXPECT_EQ(t.FieldByName("SI")->AsInteger(), 1);
    EXPECT_EQ(t.FieldByName("W")->AsInteger(), 1);
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1);
    EXPECT_TRUE(t.FieldByName("D")->IsNull());
  }
  // Reopening confirms that only the original record reached the file.
  t.Close();
  t.Open();
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldByName("S")->AsString(), "ok");
}

TEST_F(TableTest, FailedPostsAndDeletesLeaveNoLocksAndTheDatasetUsable) {
  MakeNumbers("T", 3);
  TVorTable t;
  Open(t, "T");
  t.Last();
  t.Edit();
  t.FieldByName("ID")->SetAsInteger(1);  // key violation in the primary index
  const EngineError e = EngineErrorOf([&] { t.Post(); });
  EXPECT_EQ(e.Code, 9729);
  EXPECT_FALSE(t.ReadLocked());
  EXPECT_FALSE(t.WriteLocked());
  // Nothing is held: a second connection (locks as another process) locks the table and the
  // record.
  {
    // This is a separate connection, so any table or record lock left by the failed Post would
    // stand in its way.
    TVorDataBase other;
    Configure(other);
    other.SetLockRetryMaximum(1);
    ASSERT_NO_THROW(other.Open());
    TVorTable u;
    Open(u, "T", &other);
    u.Last();
    u.Edit();
    u.FieldByName("N")->SetAsInteger(33);
    u.Post();
    u.Close();
    other.Close();
  }
  // t is still editing with ID 1 until Cancel restores ID 3.
  t.Cancel();
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 3);
  // Refresh re-reads the record to see the N that the other connection wrote.
  t.Refresh();
  EXPECT_EQ(t.FieldByName("N")->AsInteger(), 33);
  EXPECT_EQ(Column(t, "ID"), (std::vector<int64_t>{1, 2, 3}));
  // An insert that violates a key is refused the same way.
  t.Insert();
  t.FieldByName("ID")->SetAsInteger(2);
  EXPECT_EQ(EngineErrorOf([&] { t.Post(); }).Code, 9729);
  EXPECT_FALSE(t.WriteLocked());
  t.Cancel();
  EXPECT_EQ(t.RecordCount(), 3);
  // The dataset goes on working.
  t.First();
  t.Edit();
  t.FieldByName("N")->SetAsInteger(11);
  t.Post();
  EXPECT_EQ(t.FieldByName("N")->AsInteger(), 11);
  // A refused value can be mended and the edit posted again.
  t.Last();
  t.Edit();
  t.FieldByName("ID")->SetAsInteger(2);
  EXPECT_EQ(EngineErrorOf([&] { t.Post(); }).Code, 9729);
  // After the refused Post the edit is still open, so changing ID to a free key lets the same edit
  // post.
  t.FieldByName("ID")->SetAsInteger(4);
  t.Post();
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_FALSE(t.WriteLocked());
  EXPECT_EQ(Column(t, "ID"), (std::vector<int64_t>{1, 2, 4}));
  t.Close();
  t.Open();
  EXPECT_EQ(Column(t, "ID"), (std::vector<int64_t>{1, 2, 4}));
}

TEST_F(TableTest, BlobStreamsReadWriteAndKeepTheirValueOnReadWrite) {
  CreateTable(FDb, "B", {{"ID", ftInteger}, {"M", ftMemo}}, {{"ixID", "ID", ixUnique}});
  TVorTable t;
  Open(t, "B");
  t.InsertRecord({Variant(1)});
  // Writing outside editing is refused.
  EXPECT_ANY_THROW(t.CreateBlobStream(t.FieldByName("M"), bmWrite));
  t.Edit();
  {
    // Each stream lives in its own block, so it is destroyed before Post runs.
    auto stream = t.CreateBlobStream(t.FieldByName("M"), bmWrite);
    stream->WriteString("first part");
  }
  t.Post();
  EXPECT_EQ(t.FieldByName("M")->AsString(), "first part");
  t.Edit();
  {
    auto stream = t.CreateBlobStream(t.FieldByName("M"), bmReadWrite);
    // Seeking to the end makes the write append instead of overwriting from the start.
    stream->Seek(0, soEnd);
    stream->WriteString(", second part");
  }
  t.Post();
  EXPECT_EQ(t.FieldByName("M")->AsString(), "first part, second part");
  // A read-write stream that was not written to changes nothing.
  t.Edit();
  { auto stream = t.CreateBlobStream(t.FieldByName("M"), bmReadWrite); }
  t.Post();
  EXPECT_EQ(t.FieldByName("M")->AsString(), "first part, second part");
  // Emptying a blob makes it null.
  t.Edit();
  t.FieldByName("M")->SetAsString("");
  t.Post();
  EXPECT_TRUE(t.FieldByName("M")->IsNull());
  // A change that is cancelled never reaches the record.
  t.Edit();
  t.FieldByName("M")->SetAsString("dropped");
  t.Cancel();
  EXPECT_TRUE(t.FieldByName("M")->IsNull());
}

TEST_F(TableTest, RecordFiltersAndFindRecord) {
  MakeNumbers("T", 10);
  TVorTable t;
  Open(t, "T");
  // Accepts only IDs divisible by 3: 3, 6 and 9 of the ten.
  t.SetOnFilterRecord(
      [](TDataSet& ds, bool& accept) { accept = ds.FieldByName("ID")->AsInteger() % 3 == 0; });
  // Without Filtered the handler only serves FindRecord.
  EXPECT_EQ(t.RecordCount(), 10);
  EXPECT_TRUE(t.FindFirst());
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 3);
  EXPECT_TRUE(t.FindNext());
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 6);
  EXPECT_TRUE(t.FindLast());
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 9);
  EXPECT_FALSE(t.Filtered());
  // Filtered is off, so Next moves from 9 to the unaccepted 10.
  t.Next();
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 10);
  t.SetFiltered(true);
  EXPECT_EQ(Column(t, "ID"), (std::vector<int64_t>{3, 6, 9}));
  t.SetFiltered(false);
  EXPECT_EQ(Column(t, "ID").size(), 10u);
}

TEST_F(TableTest, AFilterTextThatFailsLeavesThePreviousOneInForce) {
  MakeNumbers("T", 10);
  TVorTable t;
  Open(t, "T");
  t.SetFilter("ID > 7");
  t.SetFiltered(true);
  EXPECT_EQ(Column(t, "ID"), (std::vector<int64_t>{8, 9, 10}));
  for (const char* bad : {"ID >", "Nope = 1", "ID = 'x' and (", ""}) {
    SCOPED_TRACE(bad);
    // The empty text is handled apart, since it must not throw.
    if (*bad == '\0') {
      // An empty text is no failure: every record shows.
      t.SetFilter(bad);
      EXPECT_EQ(Column(t, "ID").size(), 10u);
      // Restores the filter for the remaining bad texts.
      t.SetFilter("ID > 7");
      continue;
    }
    EXPECT_ANY_THROW(t.SetFilter(bad));
    EXPECT_EQ(t.Filter(), "ID > 7");
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(Column(t, "ID"), (std::vector<int64_t>{8, 9, 10}));
  }
  // Letter case under the filter options.
  t.SetFilter("Name = 'n9'");
  EXPECT_TRUE(Column(t, "ID").empty());
  t.SetFilterOptions(foCaseInsensitive);
  EXPECT_EQ(Column(t, "ID"), (std::vector<int64_t>{9}));
  // A text stored while unfiltered is checked when filtering starts: a bad one leaves the
  // dataset unfiltered.
  t.SetFiltered(false);
  // Setting a bad text while unfiltered does not throw; the check happens at SetFiltered(true).
  t.SetFilter("ID >");
  EXPECT_ANY_THROW(t.SetFiltered(true));
  EXPECT_FALSE(t.Filtered());
  EXPECT_EQ(Column(t, "ID").size(), 10u);
}

TEST_F(TableTest, LocateAndLookup) {
  MakeNumbers("T", 20);
  TVorTable t;
  Open(t, "T");
  EXPECT_TRUE(t.Locate("ID", Variant(12), 0));
  EXPECT_EQ(t.FieldByName("Name")->AsString(), "N12");
  // "n7" matches "N7" only with loCaseInsensitive.
  EXPECT_TRUE(t.Locate("Name", Variant("n7"), loCaseInsensitive));
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 7);
  // A failed Locate leaves the cursor where it was.
  EXPECT_FALSE(t.Locate("Name", Variant("n7"), 0));
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 7);
  // A field no index starts with: a scan.
  t.Edit();
  t.FieldByName("N")->SetAsInteger(99);
  t.Post();
  t.First();
  EXPECT_TRUE(t.Locate("N", Variant(99), 0));
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 7);
  // Several fields are named with ';' and their values are given as a variant array in the same
  // order.
  EXPECT_TRUE(t.Locate("Name;ID", Variant::Array({Variant("N15"), Variant(15)}), 0));
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 15);
  // A partial key matches N1 and N10 to N19, so only the prefix is checked.
  EXPECT_TRUE(t.Locate("Name", Variant("N1"), loPartialKey));
  EXPECT_EQ(t.FieldByName("Name")->AsString().substr(0, 2), "N1");
  // Lookup answers without moving.
  t.First();
  EXPECT_EQ(t.Lookup("ID", Variant(19), "Name").AsString(), "N19");
  EXPECT_TRUE(t.Lookup("ID", Variant(190), "Name").IsNull());
  // Lookup answered without moving from the first record.
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1);
}

TEST_F(TableTest, EmptyTableAndReadOnlyDatasets) {
  MakeNumbers("T", 5);
  TVorTable t;
  Open(t, "T");
  // Emptying removes the rows but leaves the table open and usable for new inserts.
  t.EmptyTable();
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_TRUE(t.Eof());
  t.InsertRecord({Variant(1), Variant("again"), Variant(0)});
  EXPECT_EQ(t.RecordCount(), 1);
  t.Close();
  // Read-only is set while closed and takes effect at the next Open.
  t.SetReadOnly(true);
  t.Open();
  EXPECT_FALSE(t.CanModify());
  EXPECT_ANY_THROW(t.Edit());
  EXPECT_EQ(t.FieldByName("Name")->AsString(), "again");
}

TEST_F(TableTest, DefinitionsAreChecked) {
  struct Case {
    const char* Name;
    std::vector<FieldSpec> Fields;
    int Code;
  };
  static const std::string longName(41, 'f');
  // A table named "all" and a field named "ALL" both get 10041. Strings of 256 or 0 characters, no
  // fields, ftLargeint and a 41-character field name get the other codes.
  const std::vector<Case> cases = {
      {"all", {{"ID", ftInteger}}, 10041},
      {"Fine", {{"ALL", ftInteger}}, 10041},
      {"Fine", {{"S", ftString, 256}}, 9606},
      {"Fine", {{"S", ftString, 0}}, 9606},
      {"Fine", {}, 9492},
      {"Fine", {{"ID", ftLargeint}}, 10000},
      {"Fine", {{longName.c_str(), ftInteger}}, 10038},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(EngineErrorOf([&] { CreateTable(FDb, c.Name, c.Fields); }).Code, c.Code);
  }
  // Creating "Fine" afterwards succeeds, so none of the refused attempts left it behind.
  CreateTable(FDb, "Fine", {{"S", ftString, 255}});
  TVorTable t;
  t.SetDataBase(&FDb);
  t.SetTableName("TooMany");
  t.FieldDefs().Add("ID", ftInteger);
  for (int i = 0; i < 33; ++i) t.IndexDefs().Add("ix" + std::to_string(i), "ID", 0);
  EXPECT_EQ(EngineErrorOf([&] { t.CreateTable(); }).Code, 9604);
  // An index on a field the table does not have.
  EXPECT_NE(EngineErrorOf([&] {
              CreateTable(FDb, "BadIndex", {{"ID", ftInteger}}, {{"ix", "Nope", 0}});
            }).Code,
            0);
  // No connection; encryption in a database without it; encryption of an in-memory table.
  TVorTable loose;
  loose.SetTableName("Loose");
  loose.FieldDefs().Add("ID", ftInteger);
  // Without a database, creation fails with 10112. Adding one with encStrong then gives 10766, and
  // making the table in-memory gives 10880.
  EXPECT_EQ(EngineErrorOf([&] { loose.CreateTable(); }).Code, 10112);
  loose.SetDataBase(&FDb);
  loose.SetEncryptionLevel(encStrong);
  EXPECT_EQ(EngineErrorOf([&] { loose.CreateTable(); }).Code, 10766);
  loose.SetMemory(true);
  EXPECT_EQ(EngineErrorOf([&] { loose.CreateTable(); }).Code, 10880);
  // None of the refused tables exists, neither on disk (false) nor in memory (true).
  for (const char* name : {"TooMany", "BadIndex", "Loose"}) {
    EXPECT_FALSE(FDb.TableExists(name, false)) << name;
    EXPECT_FALSE(FDb.TableExists(name, true)) << name;
  }
  // The failed creations must not leave the database header locked.
  EXPECT_FALSE(FDb.HeaderLocked());
}

TEST_F(TableTest, InMemoryTablesBesideADiskDatabase) {
  TVorTable t;
  t.SetDataBase(&FDb);
  t.SetTableName("Scratch");
  t.SetMemory(true);
  t.FieldDefs().Add("ID", ftInteger);
  t.FieldDefs().Add("Text", ftMemo);
  t.IndexDefs().Add("ixID", "ID", ixUnique);
  t.CreateTable();
  t.Open();
  for (int i = 3; i >= 1; --i) t.InsertRecord({Variant(i), Variant(std::string(i * 100, 'x'))});
  // Column leaves the cursor on the last record, ID 3, whose Text has 300 characters.
  EXPECT_EQ(Column(t, "ID"), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(t.FieldByName("Text")->AsString().size(), 300u);
  t.Close();
  t.DeleteTable();
  EXPECT_FALSE(FDb.TableExists("Scratch", true));
}

TEST_F(TableTest, AClosedTableDescribesItsFieldsAndLeavesTheConnectionAsItWas) {
  MakeNumbers("T", 1);
  FDb.Close();
  TVorTable t;
  t.SetDataBase(&FDb);
  t.SetTableName("T");
  // Field definitions are read while FDb is closed, and the connection must stay closed
  // afterwards.
  t.FieldDefs().Update();
  ASSERT_EQ(t.FieldDefs().Count(), 3);
  EXPECT_EQ(t.FieldDefs()[1].Name(), "Name");
  EXPECT_EQ(t.FieldDefs()[1].Size(), 20);
  EXPECT_FALSE(FDb.Connected());
  EXPECT_FALSE(t.ReadOnly());
  // Opening connects on demand.
  t.Open();
  EXPECT_TRUE(FDb.Connected());
  EXPECT_EQ(t.RecordCount(), 1);
}

}  // namespace
