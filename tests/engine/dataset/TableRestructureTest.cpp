// Restructuring tables: each change keeps every record (checked against the records read
// before), converts values, keeps blobs, and leaves indexes that find every record; changes
// that would lose records are refused and leave the table as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "ConnTestSupport.h"
#include "platform/File.h"
#include "platform/data/Field.h"

namespace {

using namespace conn_test;

using Row = std::map<std::string, std::string>;
using Rows = std::map<int, Row>;  // by ID

// With 40 records, IDs 5, 10, ..., 40 leave Qty null, ID 3 holds 40000, and Name takes 7 values,
// each on several records.
constexpr int RecordCount = 40;
// Marks a null field inside a Row so that nulls compare like any other value; Reset skips fields
// carrying it so they stay null.
const char* const Null = "<null>";

class TableRestructure : public DiskDatabaseTest {
 protected:
  // Builds Items with ID, Name (size 20), Qty (word) and Notes (memo) and a unique and a
  // case-insensitive index. Qty is ID × 100 except for the two cases above, and Notes grows by 150
  // characters per ID, so ID 40 holds 6000.
  TableRestructure() {
    CreateFile();
    Configure(FDb, true);
    FDb.Open();
    CreateTable(FDb, "Items",
                {{"ID", ftInteger}, {"Name", ftString, 20}, {"Qty", ftWord}, {"Notes", ftMemo}},
                {{"ixID", "ID", ixUnique}, {"ixName", "Name", ixCaseInsensitive}});
    TVorTable t;
    Attach(t);
    t.Open();
    for (int i = 1; i <= RecordCount; ++i) {
      t.Append();
      t.FieldByName("ID")->SetAsInteger(i);
      t.FieldByName("Name")->SetAsString("Name " + std::to_string(i % 7));
      if (i % 5 != 0) t.FieldByName("Qty")->SetAsInteger(i == 3 ? 40000 : i * 100);
      t.FieldByName("Notes")->SetAsString(std::string(static_cast<size_t>(i) * 150, 'a' + i % 26));
      t.Post();
    }
  }

  // A new file holding the original table with the given records.
  void Reset(const Rows& rows) {
    // Deletes the database file and the test.vkz copy that a restructure leaves, then recreates
    // the schema and appends each given row, so every change starts from the same data.
    FDb.Close();
    std::remove(FPath.c_str());
    std::remove((FDir / "test.vkz").c_str());
    CreateFile();
    FDb.Open();
    CreateTable(FDb, "Items",
                {{"ID", ftInteger}, {"Name", ftString, 20}, {"Qty", ftWord}, {"Notes", ftMemo}},
                {{"ixID", "ID", ixUnique}, {"ixName", "Name", ixCaseInsensitive}});
    TVorTable t;
    Attach(t);
    t.Open();
    for (const auto& [id, row] : rows) {
      t.Append();
      for (const auto& [field, value] : row) {
        // Values go back in through SetAsString and are converted by each field; Qty "40000", for
        // example, becomes the word 40000 again.
        if (value != Null) t.FieldByName(field)->SetAsString(value);
      }
      t.Post();
    }
  }

  void Attach(TVorTable& t) {
    t.SetDataBase(&FDb);
    t.SetTableName("Items");
  }

  // Every record in the order of the index, by ID; also checks that the index holds each.
  Rows ReadAll(const std::string& index = "") {
    TVorTable t;
    Attach(t);
    t.SetIndexName(index);
    t.Open();
    Rows rows;
    int seen = 0;
    for (t.First(); !t.Eof(); t.Next()) {
      Row row;
      for (int i = 0; i < t.Fields().Count(); ++i) {
        TField* field = t.Fields()[i];
        row[field->FieldName()] = field->IsNull() ? Null : field->AsString();
      }
      rows[t.FieldByName("ID")->AsInteger()] = row;
      ++seen;
    }
    EXPECT_EQ(seen, static_cast<int>(rows.size())) << index;
    return rows;
  }

  // The index names in the order IndexDefs holds them, compared with Change::Indexes.
  std::vector<std::string> IndexNames() {
    TVorTable t;
    Attach(t);
    t.Open();
    std::vector<std::string> names;
    for (int i = 0; i < t.IndexDefs().Count(); ++i) names.push_back(t.IndexDefs()[i].Name());
    return names;
  }

  TVorDataBase FDb;
};

// What labels the trace, Edit changes the pending definitions, Expect maps a row read before to
// the row expected afterwards, Failures is the value RestructureTable must return, and every name
// in Indexes must read all records back.
struct Change {
  const char* What;
  std::function<void(TRestructureFieldDefs&, TRestructureIndexDefs&)> Edit;
  // The record as it should read afterwards.
  std::function<Row(Row)> Expect;
  int Failures;
  std::vector<std::string> Indexes;
};

TEST_F(TableRestructure, ChangesKeepEveryRecord) {
  const Change changes[] = {
      {"add a field",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs&) {
         f.AddFieldDef("Extra", ftInteger, 0);
       },
       [](Row r) {
         r["Extra"] = Null;
         return r;
       },
       0,
       {"ixID", "ixName"}},
      {"drop a field",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs&) { f.Delete(2); },
       [](Row r) {
         // Field 2 is Qty in the order ID, Name, Qty, Notes, so its column leaves every row.
         r.erase("Qty");
         return r;
       },
       0,
       {"ixID", "ixName"}},
      {"word to integer",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs&) { f.Items(2).DataType = ftInteger; },
       [](Row r) { return r; },
       0,
       {"ixID", "ixName"}},
      {"word to small integer: 40000 does not fit",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs&) { f.Items(2).DataType = ftSmallint; },
       [](Row r) {
         // Only ID 3 holds 40000, which the small integer cannot take, so its Qty reads null and
         // RestructureTable reports one failure; every other value is kept.
         if (r["Qty"] == "40000") r["Qty"] = Null;
         return r;
       },
       1,
       {"ixID", "ixName"}},
      {"word to float",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs&) { f.Items(2).DataType = ftFloat; },
       [](Row r) { return r; },
       0,
       {"ixID", "ixName"}},
      {"string enlarged",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs&) { f.Items(1).Size = 60; },
       [](Row r) { return r; },
       0,
       {"ixID", "ixName"}},
      {"rename a field its index follows",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs& i) {
         // Index item 1 (ixName) is pointed at Title in both Fields and CaseInsFields so that it
         // still names a field that exists.
         f.Items(1).Name = "Title";
         i.Items(1).Fields = "Title";
         i.Items(1).CaseInsFields = "Title";
       },
       [](Row r) {
         // The value moves to the new key because ReadAll takes its keys from the field names.
         r["Title"] = r["Name"];
         r.erase("Name");
         return r;
       },
       0,
       {"ixID", "ixName"}},
      {"rename an index",
       [](TRestructureFieldDefs&, TRestructureIndexDefs& i) { i.Items(1).Name = "ixByName"; },
       [](Row r) { return r; },
       0,
       {"ixID", "ixByName"}},
      {"rename a field and add a field",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs& i) {
         // A rename and an addition in one restructure; the index definitions stay as they are
         // because Qty is not indexed.
         f.Items(2).Name = "Amount";
         f.AddFieldDef("Flag", ftBoolean, 0);
         (void)i;
       },
       [](Row r) {
         r["Amount"] = r["Qty"];
         r.erase("Qty");
         r["Flag"] = Null;
         return r;
       },
       0,
       {"ixID", "ixName"}},
      {"add an index",
       [](TRestructureFieldDefs&, TRestructureIndexDefs& i) { i.AddIndexDef("ixQty", "Qty", 0); },
       [](Row r) { return r; },
       0,
       {"ixID", "ixName", "ixQty"}},
      {"drop an index",
       [](TRestructureFieldDefs&, TRestructureIndexDefs& i) { i.Delete(1); },
       [](Row r) { return r; },
       0,
       {"ixID"}},
      {"required flag",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs&) { f.Items(0).Required = true; },
       [](Row r) { return r; },
       0,
       {"ixID", "ixName"}},
      {"swap two fields",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs&) { std::swap(f.Items(1), f.Items(2)); },
       [](Row r) { return r; },
       0,
       {"ixID", "ixName"}},
      {"move a field and add an index",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs& i) {
         // Moving a field changes only the column order, so Expect is the identity: rows are maps
         // keyed by field name.
         std::swap(f.Items(2), f.Items(3));
         i.AddIndexDef("ixQty", "Qty", ixDescending);
       },
       [](Row r) { return r; },
       0,
       {"ixID", "ixName", "ixQty"}},
  };
  // The rows read through ixID before any change; all 40 must be there.
  const Rows before = ReadAll("ixID");
  ASSERT_EQ(before.size(), static_cast<size_t>(RecordCount));
  for (const Change& change : changes) {
    SCOPED_TRACE(change.What);
    // Each change starts from the original table.
    Reset(before);
    // Rebuilding from the strings of before must give the same rows, so any difference later comes
    // from the change.
    ASSERT_EQ(ReadAll("ixID"), before);

    TVorTable t;
    Attach(t);
    // The definitions are edited on a table that is not open, then restructured.
    change.Edit(t.RestructureFieldDefs(), t.RestructureIndexDefs());
    // The return value is the number of failed conversions: 1 for the small-integer case and 0 for
    // every other case.
    EXPECT_EQ(t.RestructureTable(), change.Failures);
    // A finished restructure leaves test.vkz but no test.vkp; Refusals shows that the pair
    // together blocks the next restructure.
    EXPECT_TRUE(platform::FileExists(FDir / "test.vkz"));
    EXPECT_FALSE(platform::FileExists(FDir / "test.vkp"));
    EXPECT_EQ(IndexNames(), change.Indexes);
    Rows expected;
    for (const auto& [id, row] : before) expected[id] = change.Expect(row);
    // Each listed index must read back every record with the expected values.
    for (const std::string& index : change.Indexes) {
      SCOPED_TRACE(index);
      EXPECT_EQ(ReadAll(index), expected);
    }
    // The table stays restructurable: nothing names what went away.
    TVorTable again;
    Attach(again);
    // A second restructure that adds a descending index on ID must succeed, so no definition still
    // names a field or index that was dropped or renamed.
    again.RestructureIndexDefs().AddIndexDef("ixLater", "ID", ixDescending);
    EXPECT_EQ(again.RestructureTable(), 0);
    EXPECT_EQ(ReadAll("ixLater"), expected);
  }
}

TEST_F(TableRestructure, UniqueIndexOverDuplicatesIsRefusedAndTheTableKept) {
  // Name has only 7 distinct values across 40 records, so any unique index over Name meets
  // duplicates.
  const Rows before = ReadAll("ixID");
  struct Case {
    const char* What;
    std::function<void(TRestructureFieldDefs&, TRestructureIndexDefs&)> Edit;
    const char* Index;
  };
  const Case cases[] = {
      {"indexes only",
       [](TRestructureFieldDefs&, TRestructureIndexDefs& i) {
         i.AddIndexDef("ixUniqueName", "Name", ixUnique);
       },
       "ixUniqueName"},
      {"with a field change",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs& i) {
         f.AddFieldDef("Extra", ftInteger, 0);
         i.AddIndexDef("ixUniqueName", "Name", ixUnique);
       },
       "ixUniqueName"},
      {"an index made unique",
       [](TRestructureFieldDefs&, TRestructureIndexDefs& i) {
         // Making the existing ixName unique must be refused in the same way as adding a new
         // unique index.
         i.Items(1).Options = ixUnique | ixCaseInsensitive;
       },
       "ixName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TVorTable t;
    Attach(t);
    c.Edit(t.RestructureFieldDefs(), t.RestructureIndexDefs());
    // Each refusal raises 9729 with a message that names the index and says the table is as it
    // was; the index list, both reading orders and the absence of test.vkp confirm it.
    const EngineError error = EngineErrorOf([&] { t.RestructureTable(); });
    EXPECT_EQ(error.Code, 9729);
    EXPECT_NE(error.Message.find(c.Index), std::string::npos) << error.Message;
    EXPECT_NE(error.Message.find("as it was"), std::string::npos) << error.Message;
    EXPECT_EQ(IndexNames(), (std::vector<std::string>{"ixID", "ixName"}));
    EXPECT_EQ(ReadAll("ixID"), before);
    EXPECT_EQ(ReadAll("ixName"), before);
    EXPECT_FALSE(platform::FileExists(FDir / "test.vkp"));
  }
}

TEST_F(TableRestructure, Refusals) {
  TVorTable t;
  Attach(t);
  // A copy left by a restructure that never finished is the only whole copy: kept.
  {
    // An empty test.vkz together with test.vkp stands for a restructure that never finished.
    std::FILE* copy = std::fopen((FDir / "test.vkz").c_str(), "w");
    std::fclose(copy);
    std::FILE* marker = std::fopen((FDir / "test.vkp").c_str(), "w");
    std::fclose(marker);
  }
  t.RestructureFieldDefs().AddFieldDef("Extra", ftInteger, 0);
  // That state refuses the restructure with 9344 and leaves the copy untouched, still 0 bytes
  // long.
  EXPECT_EQ(EngineErrorOf([&] { t.RestructureTable(); }).Code, 9344);
  EXPECT_EQ(std::filesystem::file_size(FDir / "test.vkz"), 0u);
  // Once the marker is gone, the same pending addition goes through with 0 failures.
  std::remove((FDir / "test.vkp").c_str());
  EXPECT_EQ(t.RestructureTable(), 0);

  TRestructureOptions options;
  options.ChangeBlobSize = true;
  options.BlobSize = 63;
  EXPECT_EQ(EngineErrorOf([&] { t.RestructureTable(options); }).Code, 10029);
  // Numbers past the signed range would come back negative.
  TRestructureOptions renumber;
  renumber.KeepAutoInc = true;
  renumber.AutoIncValue = 0x80000000u;
  EXPECT_EQ(EngineErrorOf([&] { t.RestructureTable(renumber); }).Code, 9985);

  // An open table cannot be restructured; any nonzero code passes.
  t.Open();
  EXPECT_NE(EngineErrorOf([&] { t.RestructureTable(); }).Code, 0);
  t.Close();

  // Only an exclusive connection restructures.
  FDb.Close();
  FDb.SetExclusive(false);
  FDb.Open();
  t.RestructureIndexDefs().AddIndexDef("ixQty", "Qty", 0);
  EXPECT_EQ(EngineErrorOf([&] { t.RestructureTable(); }).Code, 10121);
}

// Describes each field definition as name:type:size, opening the table to read the definitions and
// closing it afterwards, so that definitions before and after a refusal can be compared.
std::vector<std::string> FieldShapes(TVorTable& t) {
  std::vector<std::string> shapes;
  t.Open();
  for (int i = 0; i < t.FieldDefs().Count(); ++i) {
    const TFieldDef& def = t.FieldDefs()[i];
    shapes.push_back(def.Name() + ":" + std::to_string(def.DataType()) + ":" +
                     std::to_string(def.Size()));
  }
  t.Close();
  return shapes;
}

TEST_F(TableRestructure, RefusedConversionsLeaveTheTableAsItWas) {
  const Rows before = ReadAll("ixID");
  TVorTable probe;
  Attach(probe);
  const std::vector<std::string> shapes = FieldShapes(probe);
  struct Case {
    const char* What;
    std::function<void(TRestructureFieldDefs&)> Edit;
  };
  // Each case has records that cannot convert: ID 3's 40000 for a small integer, every
  // six-character "Name n" for size 4, and the same names for an integer.
  const Case cases[] = {
      {"word to small integer: 40000 does not fit",
       [](TRestructureFieldDefs& f) { f.Items(2).DataType = ftSmallint; }},
      {"a string shortened below its values",
       [](TRestructureFieldDefs& f) { f.Items(1).Size = 4; }},
      {"text to integer", [](TRestructureFieldDefs& f) { f.Items(1).DataType = ftInteger; }},
  };
  TRestructureOptions refuse;
  // Under this option a conversion that fails for even one record refuses the whole restructure,
  // whereas in ChangesKeepEveryRecord the 40000 became null with a count of 1.
  refuse.RefuseFailedConversions = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TVorTable t;
    Attach(t);
    c.Edit(t.RestructureFieldDefs());
    const EngineError error = EngineErrorOf([&] { t.RestructureTable(refuse); });
    EXPECT_NE(error.Code, 0);
    EXPECT_NE(error.Message.find("Error converting"), std::string::npos) << error.Message;
    EXPECT_NE(error.Message.find("as it was"), std::string::npos) << error.Message;
    // Field definitions, index list, records in both orders and the absence of test.vkp all match
    // the state before.
    EXPECT_EQ(FieldShapes(t), shapes);
    EXPECT_EQ(IndexNames(), (std::vector<std::string>{"ixID", "ixName"}));
    EXPECT_EQ(ReadAll("ixID"), before);
    EXPECT_EQ(ReadAll("ixName"), before);
    EXPECT_FALSE(platform::FileExists(FDir / "test.vkp"));
  }
  // Conversions that all succeed go through under the same option.
  TVorTable t;
  Attach(t);
  // Word to integer converts every value and keeps the nulls, so the option does not refuse it and
  // the rows read back unchanged.
  t.RestructureFieldDefs().Items(2).DataType = ftInteger;
  EXPECT_EQ(t.RestructureTable(refuse), 0);
  EXPECT_EQ(ReadAll("ixID"), before);
}

// Cancelling the progress of a re-index or of a copy would leave records without keys or
// behind: the restructure fails and the table is put back in full.
TEST_F(TableRestructure, CancelledRestructureLeavesTheTableAsItWas) {
  const Rows before = ReadAll("ixID");
  struct Case {
    const char* What;
    std::function<void(TRestructureFieldDefs&, TRestructureIndexDefs&)> Edit;
  };
  // One case only rebuilds indexes and the other copies records, covering both places where
  // progress is reported.
  const Case cases[] = {
      {"indexes only",
       [](TRestructureFieldDefs&, TRestructureIndexDefs& i) { i.AddIndexDef("ixQty", "Qty", 0); }},
      {"records copied", [](TRestructureFieldDefs& f,
                            TRestructureIndexDefs&) { f.AddFieldDef("Extra", ftInteger, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TVorTable t;
    Attach(t);
    int calls = 0;
    // The callback cancels once progress reaches 50 percent; calls counts its uses to show it was
    // reached.
    t.OnUpdateProgress = [&calls](int percent, bool& cancel) {
      ++calls;
      cancel = percent >= 50;
    };
    c.Edit(t.RestructureFieldDefs(), t.RestructureIndexDefs());
    const EngineError error = EngineErrorOf([&] { t.RestructureTable(); });
    // The cancel fails the restructure with 13062, the message says the table is as it was, and
    // both indexes and all records remain.
    EXPECT_EQ(error.Code, 13062);
    EXPECT_NE(error.Message.find("as it was"), std::string::npos) << error.Message;
    EXPECT_GT(calls, 0);
    EXPECT_EQ(IndexNames(), (std::vector<std::string>{"ixID", "ixName"}));
    EXPECT_EQ(ReadAll("ixID"), before);
    EXPECT_EQ(ReadAll("ixName"), before);
    // The handler is still assigned after the failed restructure.
    EXPECT_TRUE(static_cast<bool>(t.OnUpdateProgress));
  }
}

TEST_F(TableRestructure, FindingsReachTheEngineLogAsTheyAre) {
  TVorTable t;
  Attach(t);
  t.RestructureFieldDefs().AddFieldDef("Extra", ftInteger, 0);
  EXPECT_EQ(t.RestructureTable(), 0);
  // LinesSnapshot returns the engine log lines, and each finding must appear as a whole line, word
  // for word.
  const std::vector<std::string> lines = EngineLogger().LinesSnapshot();
  for (const char* expected :
       {"Field Def: Extra status: New Item", "FieldDefs: Change status is - New Item",
        "IndexDefs: Validation OK"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
}

// The auto-increment field keeps its values and the counter never falls below them, unless
// the records are numbered afresh (KeepAutoInc); a refused restructure gives the counter back.
TEST_F(TableRestructure, AutoIncrementValuesAndCounter) {
  // Recreates the file with Counted (No auto-increment, ID, Text) and six records numbered 1 to 6
  // with IDs 10 to 60, then deletes IDs 20 and 60, leaving 1, 3, 4 and 5 while the counter stands
  // at 6.
  const auto reset = [&] {
    FDb.Close();
    std::remove(FPath.c_str());
    std::remove((FDir / "test.vkz").c_str());
    CreateFile();
    FDb.Open();
    CreateTable(FDb, "Counted", {{"No", ftAutoInc}, {"ID", ftInteger}, {"Text", ftString, 10}},
                {{"ixID", "ID", ixUnique}});
    TVorTable t;
    t.SetDataBase(&FDb);
    t.SetTableName("Counted");
    t.Open();
    for (int i = 1; i <= 6; ++i) {
      t.Append();
      t.FieldByName("ID")->SetAsInteger(i * 10);
      t.FieldByName("Text")->SetAsString("t" + std::to_string(i));
      t.Post();
    }
    // A gap, and a counter (6) above the highest value kept (5).
    for (int id : {20, 60}) {
      ASSERT_TRUE(t.FindKey({Variant(id)}));
      t.Delete();
    }
  };
  // The auto-increment values by ID, then the value a new record gets.
  const auto numbers = [&](const std::string& field) {
    TVorTable t;
    t.SetDataBase(&FDb);
    t.SetTableName("Counted");
    t.Open();
    std::map<int, int> values;
    for (t.First(); !t.Eof(); t.Next()) {
      values[static_cast<int>(t.FieldByName("ID")->AsInteger())] =
          static_cast<int>(t.FieldByName(field)->AsInteger());
    }
    t.Append();
    t.FieldByName("ID")->SetAsInteger(1000);
    t.Post();
    return std::make_pair(values, static_cast<int>(t.FieldByName(field)->AsInteger()));
  };
  using Numbers = std::pair<std::map<int, int>, int>;
  struct Case {
    const char* What;
    std::function<void(TRestructureFieldDefs&)> Edit;
    TRestructureOptions Options;
    bool Refused;
    const char* Field;
    Numbers Expected;
  };
  TRestructureOptions renumber;
  renumber.KeepAutoInc = true;
  renumber.AutoIncValue = 100;
  // A copy of renumber with refusal added, so the refused case also shows that the renumbering and
  // the counter are undone.
  TRestructureOptions refusedRenumber = renumber;
  refusedRenumber.RefuseFailedConversions = true;
  // With renumber, records get 101 to 104 in ID order and the next record 105. Items(2) is Text in
  // the order No, ID, Text, and "t1" to "t6" cannot become small integers.
  const Case cases[] = {
      {"add a field: values and counter kept",
       [](TRestructureFieldDefs& f) { f.AddFieldDef("Extra", ftInteger, 0); },
       {},
       false,
       "No",
       {{{10, 1}, {30, 3}, {40, 4}, {50, 5}}, 7}},
      {"numbered afresh from 100",
       [](TRestructureFieldDefs&) {},
       renumber,
       false,
       "No",
       {{{10, 101}, {30, 102}, {40, 103}, {50, 104}}, 105}},
      {"an integer field becomes the auto-increment field: its values stay",
       [](TRestructureFieldDefs& f) {
         // Deleting item 0 removes No; Seq takes its values from ID through SourceName, so it
         // keeps 10, 30, 40 and 50, and the next record gets 51.
         f.Delete(0);
         f.AddFieldDef("Seq", ftAutoInc, 0).SourceName = "ID";
       },
       {},
       false,
       "Seq",
       {{{10, 10}, {30, 30}, {40, 40}, {50, 50}}, 51}},
      {"refused: the counter is given back",
       [](TRestructureFieldDefs& f) { f.Items(2).DataType = ftSmallint; },
       refusedRenumber,
       true,
       "No",
       {{{10, 1}, {30, 3}, {40, 4}, {50, 5}}, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    reset();
    TVorTable t;
    t.SetDataBase(&FDb);
    t.SetTableName("Counted");
    c.Edit(t.RestructureFieldDefs());
    // A nonzero code counts as a refusal; the cases that succeed rely on a code of 0.
    const int code = EngineErrorOf([&] { t.RestructureTable(c.Options); }).Code;
    EXPECT_EQ(code != 0, c.Refused) << code;
    // The record with ID 1000 that numbers appends is discarded by reset in the next case.
    EXPECT_EQ(numbers(c.Field), c.Expected);
  }
}

}  // namespace
