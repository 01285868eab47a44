// Index definitions and the index manager: derivation of definitions and their sizes, the
// manager's look-ups and failures, key navigation, the upkeep of three indexes through a
// random sequence of record changes against a model, and the definition's text form.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/index/DeriveIndexDef.h"
#include "engine/index/IndexManager.h"
#include "engine/tables/FieldValue.h"
#include "engine/tables/TableDef.h"
#include "engine/tables/TableDefText.h"

#include "IndexTestSupport.h"
#include "IndexedTable.h"

namespace index_test {
namespace {

using TFields = std::vector<std::tuple<std::string, TFieldType, int32_t>>;

// ---- deriving definitions ----

struct TDeriveCase {
  // Also the test's name suffix, so it must stay a valid identifier and be unique among the cases.
  const char* Name;
  TFields Fields;
  // Every index but the last is derived first as setup; only the last one is checked for its error
  // or its sizes. The list must not be empty.
  std::vector<TIndexDefSource> Indexes;
  int Error;               // expected engine error of the last index, 0 for none
  int KeyFieldCount;       // of the last index
  // Where key data starts after the leading bytes of the key: one key field gives 1, eight key
  // fields give 2, and a stored 0 keeps the index from opening.
  int32_t KeyDataOffset;   // K
  // Largest key entry: 10, then K, then each key field (a string takes 2 plus its size, an integer
  // 4), then 4 for the hidden record id when one is added, e.g. 10 + 1 + (2 + 20) + 4 = 37.
  int32_t MaximumKeySize;  // M
};

const TFields NameField = {{"Name", ftString, 20}};
// Names run I0, I1, …; the size is ignored for integers.
TFields IntegerFields(int n) {
  TFields fields;
  for (int i = 0; i < n; ++i)
    fields.emplace_back(std::string(1, 'I').append(std::to_string(i)), ftInteger, 0);
  return fields;
}
// S1 takes 2 + 256 key bytes, so the second size moves the unique key across the 500-byte limit:
// 229 gives exactly 500, 230 gives 501.
const TFields WideStrings(int32_t second) {
  return {{"S1", ftString, 256}, {"S2", ftString, second}};
}

class DeriveTest : public testing::TestWithParam<TDeriveCase> {};

TEST_P(DeriveTest, SizesAndErrors) {
  const TDeriveCase& c = GetParam();
  TInternalFields fields;
  // Only strings get a size; each field's index is its position in the list.
  for (size_t i = 0; i < c.Fields.size(); ++i) {
    TInternalFieldItem& item = fields.Add();
    item.SetFieldName(std::get<0>(c.Fields[i]));
    item.SetDataType(std::get<1>(c.Fields[i]));
    if (std::get<1>(c.Fields[i]) == ftString) item.SetFieldSize(std::get<2>(c.Fields[i]));
    item.SetFieldIndex(static_cast<int32_t>(i));
  }
  // Run once, after every field is added, so the offsets cover the whole record.
  fields.SetDefaultOffsets();
  TKeyFields keys;
  TInternalIndexDefs defs;
  // The key fields and definitions named here are the outputs that derivation appends to.
  const TIndexTarget target{fields, false, keys, defs};
  // Everything but the last source; end() - 1 needs at least one source.
  std::vector<TIndexDefSource> leading(c.Indexes.begin(), c.Indexes.end() - 1);
  // The hidden case derives from an empty source list and expects the hidden logical record number
  // index to be the last definition produced.
  if (c.Indexes.size() == 1 && c.Indexes[0].Name == LogicalRecNoIndexName) {
    DeriveIndexDefs({}, target);
  } else {
    DeriveIndexDefs(leading, target);
    // Counted after setup so a refusal can be shown to leave nothing half added.
    const int keysBefore = keys.Count(), defsBefore = defs.Count();
    EXPECT_EQ(ErrorOf([&] { DeriveIndexDef(c.Indexes.back(), false, target); }), c.Error);
    if (c.Error != 0) {
      // A refused definition leaves the table definition as it was.
      EXPECT_EQ(keys.Count(), keysBefore);
      EXPECT_EQ(defs.Count(), defsBefore);
      return;
    }
  }
  // The definition under test is the newest one, whatever came before it.
  const TInternalIndexDef& def = defs.Items(defs.Count() - 1);
  EXPECT_EQ(keys.CountForIndex(def.IndexName), c.KeyFieldCount);
  EXPECT_EQ(def.KeyDataOffset, c.KeyDataOffset);
  EXPECT_EQ(def.MaximumKeySize, c.MaximumKeySize);
  EXPECT_EQ(def.IndexPageSize, 4096);
  // Each definition's sequence is its position among the definitions.
  EXPECT_EQ(def.IndexSequence, defs.Count() - 1);
  EXPECT_TRUE(def.Maintained);
}

// Options default to none, and the two empty strings give no per-field descending or
// case-insensitive lists, so the options apply to every key field.
TIndexDefSource Index(const char* name, const char* fields, uint32_t options = 0) {
  return {name, fields, options, "", ""};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeriveTest,
    testing::Values(
        TDeriveCase{"Hidden", NameField, {Index(LogicalRecNoIndexName, "")}, 0, 1, 1, 15},
        // 10 + K 1 + (2 + 20) + record id 4
        TDeriveCase{"NonUniqueString", NameField, {Index("ByName", "Name")}, 0, 2, 1, 37},
        TDeriveCase{
            "UniqueString", NameField, {Index("ByName", "Name", ixopt::Unique)}, 0, 1, 1, 33},
        TDeriveCase{"EightFieldsK2",
                    IntegerFields(8),
                    {Index("Wide", "I0;I1;I2;I3;I4;I5;I6;I7", ixopt::Primary)},
                    0,
                    8,
                    2,
                    44},
        TDeriveCase{"SevenPlusHiddenK2",
                    IntegerFields(7),
                    {Index("Wide", "I0;I1;I2;I3;I4;I5;I6")},
                    0,
                    8,
                    2,
                    44},
        TDeriveCase{
            "Exactly500", WideStrings(229), {Index("Big", "S1;S2", ixopt::Unique)}, 0, 2, 1, 500},
        TDeriveCase{
            "Size501", WideStrings(230), {Index("Big", "S1;S2", ixopt::Unique)}, 9602, 0, 0, 0},
        TDeriveCase{"UnknownField", NameField, {Index("X", "Nope")}, 10116, 0, 0, 0},
        TDeriveCase{"MemoField", {{"Notes", ftMemo, 0}}, {Index("X", "Notes")}, 10117, 0, 0, 0},
        TDeriveCase{
            "DuplicateName", NameField, {Index("X", "Name"), Index("x", "Name")}, 10027, 0, 0, 0},
        TDeriveCase{"SecondFieldFails", IntegerFields(2), {Index("X", "I0;I9")}, 10116, 0, 0, 0}),
    [](const testing::TestParamInfo<TDeriveCase>& info) { return info.param.Name; });

TEST(DeriveIndexDefTest, OptionsReachTheKeyFields) {
  // The fourth and fifth strings list the fields that take Descending and CaseInsensitive; lists
  // are matched ignoring case, so "name" selects Name.
  TTableSchema schema(
      {{"Name", ftString, 20}, {"Name2", ftString, 20}, {"N", ftInteger, 0}},
      {{"ByNames", "Name;Name2;N", ixopt::Descending | ixopt::CaseInsensitive, "Name2", "name;N"}});
  // Three listed fields plus one hidden field, since the index is not unique.
  ASSERT_EQ(schema.KeyFields.Count(), 4);
  struct TExpect {
    const char* Field;
    bool Descending, CaseInsensitive, Hidden;
  };
  // Listed names are whole names: "Name2" in the list does not make "Name" descending.
  const TExpect expect[] = {{"Name", false, true, false},
                            {"Name2", true, false, false},
                            {"N", false, true, false},
                            {"", true, false, true}};
  for (int i = 0; i < 4; ++i) {
    const TKeyFieldItem& key = schema.KeyFields.Items(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(key.FieldName, expect[i].Field);
    EXPECT_EQ(key.Descending, expect[i].Descending);
    EXPECT_EQ(key.CaseInsensitive, expect[i].CaseInsensitive);
    EXPECT_EQ(key.Hidden, expect[i].Hidden);
    EXPECT_EQ(key.KeyIndex, i);
  }
  // The hidden key field reads the record id from offset 6 of the record buffer. It has no
  // physical field (-1) and is an integer; the descending option still reaches it.
  const TKeyFieldItem& hidden = schema.KeyFields.Items(3);
  EXPECT_EQ(hidden.RecBufOffset, 6);
  EXPECT_EQ(hidden.NullFlagOffset, 0);
  EXPECT_EQ(hidden.PhysicalFieldNo, -1);
  EXPECT_EQ(hidden.DataType, ftInteger);
}

TEST(DeriveIndexDefTest, StringWithoutSizeMarkerIsRefused) {
  TInternalFields fields;
  TInternalFieldItem& item = fields.Add();
  item.SetFieldName("Name");
  item.SetDataType(ftString);
  item.SetFieldSize(20);
  fields.SetDefaultOffsets();
  // Clearing the size marker after the default offsets are set is what makes derivation refuse the
  // string (8581) without adding a key field or a definition.
  item.SetSizeMarkerOffset(0);
  TKeyFields keys;
  TInternalIndexDefs defs;
  EXPECT_EQ(ErrorOf([&] {
              DeriveIndexDef(Index("X", "Name"), false, {fields, false, keys, defs});
            }),
            8581);
  EXPECT_EQ(defs.Count(), 0);
  EXPECT_EQ(keys.Count(), 0);
}

// ---- the manager without a file ----

// Items on (A, B, C), (B, A) and case-insensitive (A, B), in that order.
class ManagerLookupTest : public testing::Test {
 protected:
  // All three indexes are unique, so no hidden key field is added and ABC keeps exactly its three
  // fields.
  ManagerLookupTest()
      : Schema({{"A", ftString, 10}, {"B", ftInteger, 0}, {"C", ftInteger, 0}},
               {Index("ABC", "A;B;C", ixopt::Unique),
                Index("BA", "B;A", ixopt::Unique),
                {"CiAB", "A;B", ixopt::Unique | ixopt::CaseInsensitive, "", ""}}) {
    // Definitions must come before key fields: key fields are attached to items by index name, and
    // a name without an item (9997) or an item left without key fields (8581) is refused.
    Manager.Assign(Schema.IndexDefs);
    Manager.AssignKeyFields(Schema.KeyFields);
  }
  TTableSchema Schema;
  TIndexManager Manager;
};

TEST_F(ManagerLookupTest, IndexForFields) {
  struct TCase {
    const char* Fields;
    bool CaseSensitiveOnly;
    const char* Expect;  // nullptr: none
  };
  // A match is the first index whose leading fields equal the list, compared ignoring case. "A;C"
  // is not a prefix of any index, "A;B;C;A" is longer than every index, and an empty list takes
  // the first index.
  const TCase cases[] = {
      {"A;B", false, "ABC"}, {"a;b", true, "ABC"},    {"B;A", false, "BA"},
      {"B", false, "BA"},    {"A;C", false, nullptr}, {"A;B;C;A", false, nullptr},
      {"C", false, nullptr}, {"", false, "ABC"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fields);
    TIndexItem* item = Manager.IndexForFields(c.Fields, c.CaseSensitiveOnly);
    if (c.Expect == nullptr) {
      EXPECT_EQ(item, nullptr);
    } else {
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->IndexName, c.Expect);
    }
  }
  // With the case-insensitive index first, only caseSensitiveOnly passes it by.
  TIndexManager reordered;
  TInternalIndexDefs defs;
  defs.Add().Assign(Schema.IndexDefs.Items(2));
  defs.Add().Assign(Schema.IndexDefs.Items(0));
  reordered.Assign(defs);
  TKeyFields keys;
  // BA's key fields are left out because the reordered manager has no BA item, and AssignKeyFields
  // would refuse them (9997).
  for (int i = 0; i < Schema.KeyFields.Count(); ++i) {
    if (Schema.KeyFields.Items(i).IndexName != "BA") keys.Add().Assign(Schema.KeyFields.Items(i));
  }
  reordered.AssignKeyFields(keys);
  EXPECT_EQ(reordered.IndexForFields("A;B", false)->IndexName, "CiAB");
  EXPECT_EQ(reordered.IndexForFields("A;B", true)->IndexName, "ABC");
}

TEST_F(ManagerLookupTest, NamesAndFailures) {
  // Look-up by name ignores case; an unknown name gives nullptr rather than an error.
  EXPECT_EQ(Manager.FindIndex("ba")->IndexName, "BA");
  EXPECT_EQ(Manager.FindIndex("nope"), nullptr);
  // Setting the current index by name also ignores case; an unknown name is refused only later, by
  // CurrentIndex (see UnknownCurrent).
  Manager.SetCurrentIndexName("CIAB");
  EXPECT_EQ(Manager.CurrentIndex().IndexName, "CiAB");
  EXPECT_EQ(Manager.Items(0).KeyFields.Count(), 3);
  EXPECT_EQ(Manager.Items(1).KeyFields.Items(0).FieldName, "B");

  struct TCase {
    const char* Name;
    std::function<void(TIndexManager&)> Run;
    int Error;
  };
  // Each case runs against its own copy of the manager, which has no sort function, IO interface
  // or table header, so each missing piece is refused where it is first needed.
  const TCase cases[] = {
      {"UnknownCurrent",
       [](TIndexManager& m) {
         m.SetCurrentIndexName("x");
         m.CurrentIndex();
       },
       9997},
      {"NoSortFunction", [](TIndexManager& m) { m.Open(); }, 8581},
      {"NoTableHeader", [](TIndexManager& m) { m.LoadRoots(true); }, -1},
      {"NoIOInterface", [](TIndexManager& m) { m.Items(0).Open(); }, 8581},
      {"KeyFieldOfUnknownIndex",
       [this](TIndexManager& m) {
         TKeyFields keys;
         keys.Assign(Schema.KeyFields);
         keys.Items(2).IndexName = "Gone";
         m.AssignKeyFields(keys);
       },
       9997},
      {"IndexWithoutKeyFields",
       [this](TIndexManager& m) {
         TKeyFields keys;
         for (int i = 0; i < Schema.KeyFields.Count(); ++i) {
           if (Schema.KeyFields.Items(i).IndexName != "BA")
             keys.Add().Assign(Schema.KeyFields.Items(i));
         }
         m.AssignKeyFields(keys);
       },
       8581},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TIndexManager m;
    // Copying keeps the fixture's manager untouched by the failing calls.
    m.Assign(Manager);
    EXPECT_EQ(ErrorOf([&] { c.Run(m); }), c.Error);
  }
}

// ---- a table in a file ----

TEST(IndexManagerFileTest, TableWithoutIndexesHasTheHiddenOne) {
  TScratchDir dir;
  TTableSchema schema({{"Name", ftString, 20}}, {});
  TIndexedTable table(dir.File("t.vor"), schema);
  TIndexManager& m = table.Indexes();
  ASSERT_EQ(m.Count(), 1);
  // With no index defined, the manager still holds one hidden index keyed by one integer, the
  // logical record number, and VisibleCount leaves it out.
  EXPECT_EQ(m.Items(0).IndexName, "_LogicalRecNo");
  EXPECT_TRUE(m.Items(0).Hidden);
  ASSERT_EQ(m.Items(0).KeyFields.Count(), 1);
  EXPECT_EQ(m.Items(0).KeyFields.Items(0).DataType, ftInteger);
  EXPECT_EQ(m.VisibleCount(), 0);
  // Records come back in the order they were added.
  std::vector<uint32_t> added;
  // Insert returns the record address; Walk lists addresses in the index's key order.
  for (int i = 0; i < 5; ++i) added.push_back(table.Insert(table.NewRecord()));
  EXPECT_EQ(table.Walk("_LogicalRecNo"), added);
}

TEST(IndexManagerFileTest, SkipKeys) {
  TScratchDir dir;
  TTableSchema schema({{"Id", ftInteger, 0}}, {Index("ById", "Id", ixopt::Unique)});
  TIndexedTable table(dir.File("t.vor"), schema);
  const TInternalFieldItem& id = table.Records().Fields().Items(0);
  for (int32_t v = 1; v <= 5; ++v) {
    auto record = table.NewRecord();
    // The id is written as the four bytes of the int32 and read back through le::GetU32.
    TFieldValue::Set(id, record, {reinterpret_cast<const uint8_t*>(&v), 4});
    table.Insert(record);
  }
  TIndexItem& item = *table.Indexes().FindIndex("ById");
  auto valueAt = [&] {
    // Reads the Id field of the record at the key the index is now on.
    return le::GetU32(table.Read(item.GetRecordAddress()).data() + id.DataOffset());
  };
  struct TCase {
    int Start;  // key ordinal, 1-based
    int Skip;
    bool Result;
    uint32_t End;
  };
  // Skipping past either end returns false and leaves the index on the end key: from 2, a skip of
  // -3 stops at 1, and from 4, a skip of 3 stops at 5.
  const TCase cases[] = {{2, -3, false, 1}, {2, -1, true, 1}, {2, 0, true, 2},
                         {1, 4, true, 5},   {4, 3, false, 5}, {5, -4, true, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Start << " skip " << c.Skip);
    // Each case starts afresh at the first key and moves forward Start - 1 keys.
    ASSERT_TRUE(item.Tree().First());
    ASSERT_TRUE(item.SkipKeys(c.Start - 1));
    EXPECT_EQ(item.SkipKeys(c.Skip), c.Result);
    EXPECT_EQ(valueAt(), c.End);
  }
}

TEST(IndexManagerFileTest, EmptyIndexesStartsEveryTreeAfresh) {
  TScratchDir dir;
  TTableSchema schema({{"Id", ftInteger, 0}},
                      {Index("ById", "Id", ixopt::Unique), Index("ByIdDup", "Id")});
  TIndexedTable table(dir.File("t.vor"), schema);
  // Two null ids collide in the unique ById index, so nulls count as equal keys there.
  table.Insert(table.NewRecord());  // a null id: a second one violates ById
  EXPECT_EQ(ErrorOf([&] { table.Insert(table.NewRecord()); }), 9729);
  // ByIdDup's root before emptying, to show that emptying gives it a new root.
  const uint32_t oldRoot = table.Header().IndexRoot(1);
  table.Indexes().EmptyIndexes();
  // After emptying, each tree has no keys and depth 1, and its root in the header is the item's
  // new root.
  for (int i = 0; i < 2; ++i) {
    TIndexItem& item = table.Indexes().Items(i);
    EXPECT_EQ(item.TotalKeys(), 0);
    EXPECT_EQ(table.Header().IndexRoot(static_cast<uint32_t>(i)), item.Root);
    EXPECT_EQ(table.Header().IndexDepth(static_cast<uint32_t>(i)), 1);
  }
  EXPECT_NE(table.Header().IndexRoot(1), oldRoot);
  // The one record inserted afterwards is the only key ByIdDup holds; the earlier record's key is
  // gone.
  const uint32_t address = table.Insert(table.NewRecord());
  EXPECT_EQ(table.Walk("ByIdDup"), std::vector<uint32_t>{address});
}

// Stored definitions are untrusted: values that do not fit the file stop the index from
// opening instead of steering node transfers outside their blocks.
TEST(IndexManagerFileTest, DamagedDefinitionsDoNotOpen) {
  TScratchDir dir;
  TTableSchema schema({{"Id", ftInteger, 0}, {"Name", ftString, 20}},
                      {Index("ById", "Id", ixopt::Unique), Index("ByName", "Name")});
  TIndexedTable table(dir.File("t.vor"), schema);
  struct TCase {
    const char* Name;
    std::function<void(TInternalIndexDef&)> Damage;
    int Error;
  };
  // Only ByName's definition is damaged. Its sound sizes are a 4096-byte page and M = 10 + 1 + 22
  // + 4 = 37, so 20 is below what its key fields take.
  const TCase cases[] = {
      {"Sound", [](TInternalIndexDef&) {}, 0},
      {"PageSizeOfOtherBlocks", [](TInternalIndexDef& d) { d.IndexPageSize = 8192; }, 8581},
      // Definition and header disagree: damage to the file (corrupt header).
      {"SequenceBeyondHeader", [](TInternalIndexDef& d) { d.IndexSequence = 9; }, 8961},
      {"NegativeSequence", [](TInternalIndexDef& d) { d.IndexSequence = -1; }, 8961},
      {"KeySizeTooSmall", [](TInternalIndexDef& d) { d.MaximumKeySize = 20; }, 8581},
      {"KeySizeBeyondEntries", [](TInternalIndexDef& d) { d.MaximumKeySize = 70000; }, 8581},
      {"NoNullFlagBytes", [](TInternalIndexDef& d) { d.KeyDataOffset = 0; }, 8581},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TInternalIndexDefs defs;
    defs.Assign(schema.IndexDefs);
    c.Damage(defs.Items(1));
    TIndexManager m;
    // Open needs each of these in place; the IO interface and header are the open table's own.
    m.SetSortFunction(&CompareAsciiKeys);
    m.Assign(defs);
    m.AssignKeyFields(schema.KeyFields);
    m.SetIOInterface(table.Indexes().IOInterface());
    m.SetTableHeader(&table.Header());
    EXPECT_EQ(ErrorOf([&] { m.Open(); }), c.Error);
    // Closed after every case, failed or not, before the next manager is built.
    m.CloseIndexes();
  }
}

// The roots come from the table header as read from the file: a header without a slot for an
// index is corrupt (8961), an empty root or depth there a corrupt index (8965).
TEST(IndexManagerFileTest, DamagedRootsInTheHeaderDoNotOpen) {
  TScratchDir dir;
  TTableSchema schema({{"Id", ftInteger, 0}, {"Name", ftString, 20}},
                      {Index("ById", "Id", ixopt::Unique), Index("ByName", "Name")});
  TIndexedTable table(dir.File("t.vor"), schema);
  TTableHeader& header = table.Header();
  // Saved so that each case's damage can be undone before the next one.
  const uint32_t root = header.IndexRoot(1);
  const uint16_t depth = header.IndexDepth(1);
  struct TCase {
    const char* Name;
    std::function<void()> Damage;
    int Error;
  };
  const TCase cases[] = {
      {"Sound", [] {}, 0},
      {"SlotMissing", [&] { header.SetIndexCount(1); }, 8961},
      {"NoRoot", [&] { header.SetIndexRoot(1, 0); }, 8965},
      {"NoDepth", [&] { header.SetIndexDepth(1, 0); }, 8965},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case damages the header and then restores count, root and depth, so the cases do not
    // stack.
    c.Damage();
    EXPECT_EQ(ErrorOf([&] { table.Indexes().LoadRoots(true); }), c.Error);
    header.SetIndexCount(2);
    header.SetIndexRoot(1, root);
    header.SetIndexDepth(1, depth);
  }
  // With the header restored, loading succeeds and gives ByName its original root.
  table.Indexes().LoadRoots(true);
  EXPECT_EQ(table.Indexes().FindIndex("ByName")->Root, root);
}

// Three indexes of one table kept through random inserts, updates and deletes, compared with
// a model after every batch and after the file is closed and opened again.
class MaintenanceTest : public testing::Test {
 protected:
  struct TRow {
    int32_t Id;
    std::string Name;
    double Price;
    // The value at offset 6 of the new record image: the record id that the hidden key field
    // reads.
    uint32_t RecordId;
  };

  // ByName is not unique, so equal names are ordered by the hidden record id. ByPriceName is
  // descending on Price only; per the model, its Name is ascending and its hidden record id
  // descending.
  MaintenanceTest()
      : Schema({{"Id", ftInteger, 0}, {"Name", ftString, 12}, {"Price", ftFloat, 0}},
               {Index("ById", "Id", ixopt::Unique),
                {"ByName", "Name", ixopt::CaseInsensitive, "", ""},
                {"ByPriceName", "Price;Name", ixopt::Descending, "Price", ""}}) {}

  // Writes the row's three fields into the record copy passed in and returns it; other bytes,
  // including the record id at offset 6, stay as they were.
  std::vector<uint8_t> Image(TIndexedTable& table, const TRow& row, std::vector<uint8_t> record) {
    const TInternalFields& f = table.Records().Fields();
    TFieldValue::Set(f.Items(0), record, {reinterpret_cast<const uint8_t*>(&row.Id), 4});
    TFieldValue::Set(f.Items(1), record,
                     {reinterpret_cast<const uint8_t*>(row.Name.data()), row.Name.size()});
    TFieldValue::Set(f.Items(2), record, {reinterpret_cast<const uint8_t*>(&row.Price), 8});
    return record;
  }

  // Each index's record addresses in the model's key order.
  std::map<std::string, std::vector<uint32_t>> ModelOrder() const {
    std::map<int32_t, uint32_t> byId;
    // All names in RandomRow are lower case, so plain string order here matches the
    // case-insensitive index.
    std::map<std::pair<std::string, uint32_t>, uint32_t> byName;
    std::map<std::tuple<double, std::string, int64_t>, uint32_t> byPriceName;
    for (const auto& [address, row] : Rows) {
      byId[row.Id] = address;
      byName[{row.Name, row.RecordId}] = address;
      // Negating gives descending order: with Price 1.0 and Name "a" both equal, record id 7 comes
      // before record id 5.
      byPriceName[{-row.Price, row.Name, -int64_t{row.RecordId}}] = address;
    }
    std::map<std::string, std::vector<uint32_t>> order;
    for (const auto& e : byId) order["ById"].push_back(e.second);
    for (const auto& e : byName) order["ByName"].push_back(e.second);
    for (const auto& e : byPriceName) order["ByPriceName"].push_back(e.second);
    return order;
  }

  void CheckAgainstModel(TIndexedTable& table) {
    const auto order = ModelOrder();
    for (const char* name : {"ById", "ByName", "ByPriceName"}) {
      SCOPED_TRACE(name);
      // With no rows the model's map holds no entry for an index, so an empty list is expected.
      const auto it = order.find(name);
      const std::vector<uint32_t> expected =
          it == order.end() ? std::vector<uint32_t>{} : it->second;
      EXPECT_EQ(table.Walk(name), expected);
      // Each index holds exactly one key per live row.
      EXPECT_EQ(table.Indexes().FindIndex(name)->TotalKeys(), static_cast<int64_t>(Rows.size()));
    }
    // Every row is found by its id.
    TIndexItem& byId = *table.Indexes().FindIndex("ById");
    for (const auto& [address, row] : Rows) {
      // The probe is a fresh image carrying only the row's fields; Find(fmExact) returns 0 when
      // the key is found.
      const auto probe = Image(table, row, table.NewRecordImage());
      byId.SetSearchKeyFromRecord(probe, nullptr);
      ASSERT_EQ(byId.Find(fmExact), 0) << row.Id;
      EXPECT_EQ(byId.GetRecordAddress(), address);
    }
  }

  TRow RandomRow(std::mt19937& rng) {
    static const char* names[] = {"a", "b", "ab", "ba", "abc", "c", "cab", "bb"};
    TRow row;
    // Ids fall in -500 … 2499, so collisions happen and the unique ById index gets to refuse some
    // inserts and updates.
    row.Id = static_cast<int32_t>(rng() % 3000) - 500;
    row.Name = names[rng() % 8];
    // Eight names and twelve prices (0 to 5.5 in steps of 0.5) give many equal keys, so the hidden
    // record id ordering is exercised.
    row.Price = 0.5 * static_cast<double>(rng() % 12);
    return row;
  }

  TTableSchema Schema;
  std::map<uint32_t, TRow> Rows;  // by record address
};

TEST_F(MaintenanceTest, RandomChangesMatchTheModel) {
  TScratchDir dir;
  const std::string path = dir.File("t.vor");
  // A fixed seed makes every run perform the same sequence of changes.
  std::mt19937 rng(20240611);
  uint32_t tableID = 0;
  int refused = 0;
  {
    TIndexedTable table(path, Schema);
    tableID = table.TableID();
    for (int batch = 0; batch < 30; ++batch) {
      for (int step = 0; step < 60; ++step) {
        // 0–4 insert, 5–7 update, 8–9 delete; an empty table always inserts, so the later picks of
        // an existing row never meet an empty map.
        const unsigned op = Rows.empty() ? 0 : rng() % 10;
        if (op < 5) {  // insert
          TRow row = RandomRow(rng);
          auto record = table.NewRecordImage();
          // Read before Image fills the fields, because the model's ordering needs the record id
          // the hidden key will hold.
          row.RecordId = le::GetU32(record.data() + 6);
          record = Image(table, row, std::move(record));
          // The model predicts the unique refusal: an id already held by any row must fail with
          // 9729.
          const bool duplicate = std::any_of(Rows.begin(), Rows.end(),
                                             [&](const auto& r) { return r.second.Id == row.Id; });
          if (duplicate) {
            EXPECT_EQ(ErrorOf([&] { table.Insert(record); }), 9729);
            ++refused;
          } else {
            Rows[table.Insert(record)] = row;
          }
          continue;
        }
        auto it = Rows.begin();
        std::advance(it, static_cast<long>(rng() % Rows.size()));
        const uint32_t address = it->first;
        // The stored image is passed as the old record, so Update and Delete can find the keys to
        // remove.
        const auto stored = table.Read(address);
        if (op < 8) {  // update: one of the fields, or nothing
          TRow row = it->second;
          const TRow other = RandomRow(rng);
          // Case 3 changes nothing, so an update to an identical image is also exercised.
          switch (rng() % 4) {
            case 0:
              row.Id = other.Id;
              break;
            case 1:
              row.Name = other.Name;
              break;
            case 2:
              row.Price = other.Price;
              break;
            default:
              break;
          }
          const auto changed = Image(table, row, stored);
          // The row being updated does not count as a duplicate of itself.
          const bool duplicate = std::any_of(Rows.begin(), Rows.end(), [&](const auto& r) {
            return r.first != address && r.second.Id == row.Id;
          });
          if (duplicate) {
            // A refused update leaves the model as it was, matching the table.
            EXPECT_EQ(ErrorOf([&] { table.Update(address, stored, changed); }), 9729);
            ++refused;
          } else {
            table.Update(address, stored, changed);
            it->second = row;
          }
        } else {  // delete
          table.Delete(address, stored);
          Rows.erase(it);
        }
      }
      CheckAgainstModel(table);
      // Stops after the first failing batch so one divergence does not flood the output.
      if (HasFailure()) return;
    }
    // After all batches ByName must have grown past a single level, so splits were exercised.
    EXPECT_GE(table.Indexes().FindIndex("ByName")->Depth, 2);
    // Keys of a record that is gone cannot be deleted again.
    const auto record = Image(table, {99999, "zz", 1.0, 0}, table.NewRecordImage());
    EXPECT_EQ(ErrorOf([&] { table.Indexes().DeleteRecordKeys(record, 16); }), 8708);
  }
  // At least one refusal and more than 50 live rows show that the run exercised both paths.
  EXPECT_GT(refused, 0);
  EXPECT_GT(Rows.size(), 50u);
  // Opening with the same table id checks that the indexes and records read back from the file
  // still match the model.
  TIndexedTable reopened(path, Schema, tableID);
  CheckAgainstModel(reopened);
  for (const auto& [address, row] : Rows) {
    const auto record = reopened.Read(address);
    EXPECT_EQ(static_cast<int32_t>(
                  le::GetU32(record.data() + reopened.Records().Fields().Items(0).DataOffset())),
              row.Id);
  }
}

// ---- refused and case-only changes ----

// Three unique indexes, the second without regard to case, over three records.
class RecordChangeTest : public testing::Test {
 protected:
  RecordChangeTest()
      : Schema({{"Id", ftInteger, 0}, {"Name", ftString, 12}, {"Code", ftString, 12}},
               {Index("ById", "Id", ixopt::Unique),
                Index("ByName", "Name", ixopt::Unique | ixopt::CaseInsensitive),
                Index("ByCode", "Code", ixopt::Unique)}),
        Table(Dir.File("t.vor"), Schema) {
    // Each record is filled, then inserted; Records and Addresses stay in step by position.
    for (const auto& [id, name, code] :
         {std::tuple{1, "apple", "c1"}, {2, "pear", "c2"}, {3, "plum", "c3"}}) {
      Records.push_back(Values(Table.NewRecord(), id, name, code));
      Addresses.push_back(Table.Insert(Records.back()));
    }
  }

  std::vector<uint8_t> Values(std::vector<uint8_t> record, int32_t id, const std::string& name,
                              const std::string& code) {
    const TInternalFields& f = Table.Records().Fields();
    TFieldValue::Set(f.Items(0), record, {reinterpret_cast<const uint8_t*>(&id), 4});
    TFieldValue::Set(f.Items(1), record,
                     {reinterpret_cast<const uint8_t*>(name.data()), name.size()});
    TFieldValue::Set(f.Items(2), record,
                     {reinterpret_cast<const uint8_t*>(code.data()), code.size()});
    return record;
  }

  // Every entry of every index, in key order.
  std::map<std::string, std::vector<std::vector<uint8_t>>> Entries() {
    std::map<std::string, std::vector<std::vector<uint8_t>>> entries;
    for (int i = 0; i < Table.Indexes().Count(); ++i) {
      TIndexItem& item = Table.Indexes().Items(i);
      auto& list = entries[item.IndexName];
      for (bool on = item.Tree().First(); on; on = item.Next()) {
        const std::span<const uint8_t> key = item.GetCurrentKeyBuf();
        list.emplace_back(key.begin(), key.end());
      }
    }
    return entries;
  }

  TScratchDir Dir;
  TTableSchema Schema;
  TIndexedTable Table;
  std::vector<std::vector<uint8_t>> Records;
  std::vector<uint32_t> Addresses;
};

TEST_F(RecordChangeTest, ALetterCaseChangeUnderACaseInsensitiveUniqueIndexIsStored) {
  // Only the letter case of Name changes, so ByName still sees an equal key.
  const auto changed = Values(Records[0], 1, "APPLE", "c1");
  Table.Update(Addresses[0], Records[0], changed);
  TIndexItem& byName = *Table.Indexes().FindIndex("ByName");
  // A mixed-case probe finds the record through the case-insensitive index.
  byName.SetSearchKeyFromRecord(Values(Records[0], 1, "aPpLe", "c1"), nullptr);
  ASSERT_EQ(byName.Find(fmExact), 0);
  EXPECT_EQ(byName.GetRecordAddress(), Addresses[0]);
  const std::span<const uint8_t> key = byName.GetCurrentKeyBuf();
  const std::string upper = "APPLE";
  // The key bytes hold the new "APPLE", so an update that is equal under ByName still rewrites its
  // key.
  EXPECT_NE(std::search(key.begin(), key.end(), upper.begin(), upper.end()), key.end())
      << "the index keeps the old letter case";
  EXPECT_EQ(Table.Read(Addresses[0]), changed);
}

// A change that one index refuses leaves the indexes checked before it exactly as they were.
TEST_F(RecordChangeTest, ARefusedChangeLeavesEveryIndexAsItWas) {
  const auto before = Entries();
  // Id and Code change; the new Code is the second record's.
  const auto duplicate = Values(Records[0], 10, "apple", "c2");
  EXPECT_EQ(ErrorOf([&] { Table.Update(Addresses[0], Records[0], duplicate); }), 9729);
  // ById's change is undone when ByCode refuses, so every entry matches the snapshot.
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(Table.Read(Addresses[0]), Records[0]);

  // The last index has lost the second record's key: its deletion is refused.
  TIndexItem& byCode = *Table.Indexes().FindIndex("ByCode");
  // Removes the second record's key from ByCode directly, leaving the other two indexes intact.
  byCode.SetSearchKeyFromRecord(Records[1], nullptr);
  ASSERT_EQ(byCode.Find(fmExact), 0);
  byCode.Delete();
  // Brings the header's roots in step with the tree after the direct deletion.
  Table.Indexes().StoreRoots();
  const auto damaged = Entries();
  // ByCode has no key to delete and refuses with 8708; the keys already taken out of ById and
  // ByName are put back, and the record stays.
  EXPECT_EQ(ErrorOf([&] { Table.Delete(Addresses[1], Records[1]); }), 8708);
  EXPECT_EQ(Entries(), damaged);
  EXPECT_EQ(Table.Read(Addresses[1]), Records[1]);
}

// ---- the text form ----

TEST(IndexDefTextTest, DefinitionRoundTrips) {
  TTableSchema schema(
      {{"Id", ftInteger, 0}, {"Name", ftString, 40}, {"When", ftDateTime, 0}},
      {Index("ById", "Id", ixopt::Primary | ixopt::Unique),
       {"ByName", "Name;When", ixopt::CaseInsensitive | ixopt::Descending, "When", ""}});
  TTableDef original;
  original.SetTableID(7);
  original.SetTableName("Produkty");
  original.SetRecordSize(schema.Fields.RecordSize());
  original.InternalFields().Assign(schema.Fields);
  original.KeyFields().Assign(schema.KeyFields);
  original.InternalIndexDefs().Assign(schema.IndexDefs);
  // Non-default values, so the round trip shows that these fields are carried too.
  original.InternalIndexDefs().Items(1).IndexKeyType = ikMinStringLen;
  original.InternalIndexDefs().Items(1).Memory = true;

  const std::string text = TableDefToText(original);
  TTableDef read;
  TableDefFromText(text, read);
  // Writing the read definition gives the same text again.
  EXPECT_EQ(TableDefToText(read), text);

  const TInternalIndexDefs& a = original.InternalIndexDefs();
  const TInternalIndexDefs& b = read.InternalIndexDefs();
  ASSERT_EQ(b.Count(), a.Count());
  for (int i = 0; i < a.Count(); ++i) {
    const TInternalIndexDef& x = a.Items(i);
    const TInternalIndexDef& y = b.Items(i);
    EXPECT_EQ(std::tie(x.Hidden, x.Primary, x.Unique, x.IndexName, x.Maintained, x.Memory,
                       x.IndexPageSize, x.MaximumKeySize, x.KeyDataOffset, x.IndexSequence,
                       x.IndexKeyType),
              std::tie(y.Hidden, y.Primary, y.Unique, y.IndexName, y.Maintained, y.Memory,
                       y.IndexPageSize, y.MaximumKeySize, y.KeyDataOffset, y.IndexSequence,
                       y.IndexKeyType));
  }
  ASSERT_EQ(read.KeyFields().Count(), original.KeyFields().Count());
  for (int i = 0; i < original.KeyFields().Count(); ++i) {
    const TKeyFieldItem& x = original.KeyFields().Items(i);
    const TKeyFieldItem& y = read.KeyFields().Items(i);
    EXPECT_EQ(std::tie(x.CaseInsensitive, x.Descending, x.FieldSize, x.DataType, x.IsVariable,
                       x.FieldName, x.RecBufOffset, x.NullFlagOffset, x.PhysicalFieldNo,
                       x.IndexName, x.Hidden, x.SizeMarkerOffset, x.KeyIndex),
              std::tie(y.CaseInsensitive, y.Descending, y.FieldSize, y.DataType, y.IsVariable,
                       y.FieldName, y.RecBufOffset, y.NullFlagOffset, y.PhysicalFieldNo,
                       y.IndexName, y.Hidden, y.SizeMarkerOffset, y.KeyIndex));
  }
  // The read definition opens the same indexes.
  TIndexManager manager;
  manager.Assign(read.InternalIndexDefs());
  manager.AssignKeyFields(read.KeyFields());
  // ByName, not unique, carries Name, When and the hidden record id.
  EXPECT_EQ(manager.FindIndex("ByName")->KeyFields.Count(), 3);
}

}  // namespace
}  // namespace index_test
