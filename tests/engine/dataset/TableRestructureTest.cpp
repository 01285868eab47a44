// Restructuring tables: each change keeps every record (checked against the records read
// before), converts values, keeps blobs, and leaves indexes that find every record; changes
// that would lose records are refused and leave the table as it was.
#include <gtest/gtest.h>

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

constexpr int RecordCount = 40;
const char* const Null = "<null>";

class TableRestructure : public DiskDatabaseTest {
 protected:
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
         f.Items(1).Name = "Title";
         i.Items(1).Fields = "Title";
         i.Items(1).CaseInsFields = "Title";
       },
       [](Row r) {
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
         std::swap(f.Items(2), f.Items(3));
         i.AddIndexDef("ixQty", "Qty", ixDescending);
       },
       [](Row r) { return r; },
       0,
       {"ixID", "ixName", "ixQty"}},
  };
  const Rows before = ReadAll("ixID");
  ASSERT_EQ(before.size(), static_cast<size_t>(RecordCount));
  for (const Change& change : changes) {
    SCOPED_TRACE(change.What);
    // Each change starts from the original table.
    Reset(before);
    ASSERT_EQ(ReadAll("ixID"), before);

    TVorTable t;
    Attach(t);
    change.Edit(t.RestructureFieldDefs(), t.RestructureIndexDefs());
    EXPECT_EQ(t.RestructureTable(), change.Failures);
    EXPECT_TRUE(platform::FileExists(FDir / "test.vkz"));
    EXPECT_FALSE(platform::FileExists(FDir / "test.vkp"));
    EXPECT_EQ(IndexNames(), change.Indexes);
    Rows expected;
    for (const auto& [id, row] : before) expected[id] = change.Expect(row);
    for (const std::string& index : change.Indexes) {
      SCOPED_TRACE(index);
      EXPECT_EQ(ReadAll(index), expected);
    }
    // The table stays restructurable: nothing names what went away.
    TVorTable again;
    Attach(again);
    again.RestructureIndexDefs().AddIndexDef("ixLater", "ID", ixDescending);
    EXPECT_EQ(again.RestructureTable(), 0);
    EXPECT_EQ(ReadAll("ixLater"), expected);
  }
}

TEST_F(TableRestructure, UniqueIndexOverDuplicatesIsRefusedAndTheTableKept) {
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
         i.Items(1).Options = ixUnique | ixCaseInsensitive;
       },
       "ixName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TVorTable t;
    Attach(t);
    c.Edit(t.RestructureFieldDefs(), t.RestructureIndexDefs());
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
    std::FILE* copy = std::fopen((FDir / "test.vkz").c_str(), "w");
    std::fclose(copy);
    std::FILE* marker = std::fopen((FDir / "test.vkp").c_str(), "w");
    std::fclose(marker);
  }
  t.RestructureFieldDefs().AddFieldDef("Extra", ftInteger, 0);
  EXPECT_EQ(EngineErrorOf([&] { t.RestructureTable(); }).Code, 9344);
  EXPECT_EQ(std::filesystem::file_size(FDir / "test.vkz"), 0u);
  std::remove((FDir / "test.vkp").c_str());
  EXPECT_EQ(t.RestructureTable(), 0);

  TRestructureOptions options;
  options.ChangeBlobSize = true;
  options.BlobSize = 63;
  EXPECT_EQ(EngineErrorOf([&] { t.RestructureTable(options); }).Code, 10029);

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

}  // namespace
