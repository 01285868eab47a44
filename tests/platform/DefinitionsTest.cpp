/*
 * Exercises field and index definition lists through a memory dataset that describes its own
 * indexes and counts changes. A dataset describing itself through Update is not a change. A
 * caller's edit to a definition calls DefChanged and marks the list stale. Lookups ignore case,
 * duplicate names are refused, and Assign copies every entry into a list that has no dataset.
 */
#include <gtest/gtest.h>

#include "DataSetTestSupport.h"
#include "platform/data/IndexDefs.h"
#include "platform/data/NumericFields.h"

namespace {

// A dataset with index definitions of its own, counting how often the definitions change.
class TIndexedDataSet : public TMemoryDataSet {
 public:
  TIndexedDataSet() : IndexDefs(this) {
    AddColumn("Id", ftInteger);
    AddColumn("Name", ftString, 10);
  }
  ~TIndexedDataSet() override { Close(); }

  // Each call rebuilds the list from scratch, so Describes counts how often the dataset was asked
  // to describe its indexes.
  void UpdateIndexDefs() override {
    ++Describes;
    IndexDefs.Clear();
    IndexDefs.Add("", "Id", ixPrimary | ixUnique);
    IndexDefs.Add("ByName", "Name;Id", ixCaseInsensitive);
  }
  void DefChanged() override { ++Changes; }

  TIndexDefs IndexDefs;
  int Describes = 0;
  int Changes = 0;
};

}  // namespace

TEST(DefinitionsTest, FieldDefinitionsDescribeTheDataset) {
  TIndexedDataSet ds;
  EXPECT_FALSE(ds.FieldDefs().Updated());
  ds.FieldDefs().Update();  // the dataset describes itself: not a change by a caller
  EXPECT_TRUE(ds.FieldDefs().Updated());
  EXPECT_EQ(ds.Changes, 0);
  ASSERT_EQ(ds.FieldDefs().Count(), 2);
  EXPECT_EQ(ds.FieldDefs()[1].Name(), "Name");
  EXPECT_EQ(ds.FieldDefs()[1].Size(), 10);
  EXPECT_EQ(ds.FieldDefs()[1].FieldNo(), 2);
  EXPECT_EQ(ds.FieldDefs().IndexOf("NAME"), 1);
  EXPECT_EQ(ds.FieldDefs().Find("id").DataType(), ftInteger);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { ds.FieldDefs().Find("x"); }),
            "Field definition 'x' not found");
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { ds.FieldDefs().Add("id", ftString, 5); }),
            "Duplicate field definition name 'id'");
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { ds.FieldDefs()[1].SetName("ID"); }),
            "Duplicate field definition name 'ID'");

  // A caller's change tells the dataset and makes the definitions stale.
  ds.FieldDefs()[1].SetSize(20);
  // SetSize is a caller's edit. Unlike Update, it counts once in Changes and leaves the
  // definitions needing a fresh describe.
  EXPECT_EQ(ds.Changes, 1);
  EXPECT_FALSE(ds.FieldDefs().Updated());
  TFieldDefs copy(nullptr);
  copy.Assign(ds.FieldDefs());
  EXPECT_EQ(copy[1].Size(), 20);

  // Persistent fields are made from definitions; a type without a field kind is refused.
  TField& made = ds.FieldDefs()[0].CreateField(ds);
  EXPECT_NE(dynamic_cast<TIntegerField*>(&made), nullptr);
  TFieldDefs odd(nullptr);
  odd.Add("Raw", ftBytes, 4);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { odd[0].CreateField(ds); }),
            "Field 'Raw' is of an unsupported type (ftBytes)");
}

TEST(DefinitionsTest, IndexDefinitionsFindIndexesForFields) {
  TIndexedDataSet ds;
  ds.IndexDefs.Update();
  ds.IndexDefs.Update();  // described once while up to date
  EXPECT_EQ(ds.Describes, 1);
  EXPECT_EQ(ds.Changes, 0);
  ASSERT_EQ(ds.IndexDefs.Count(), 2);
  EXPECT_EQ(ds.IndexDefs.Find("byname").Fields(), "Name;Id");
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { ds.IndexDefs.Find("Other"); }),
            "Index 'Other' not found");
  // Matching ignores case and the spaces around names. A shorter list matches an index whose
  // leading fields it names, so "Name" finds ByName. With true, index 0, which lacks
  // ixCaseInsensitive, no longer qualifies, so "Id" finds nothing. A list longer than any index,
  // or an empty one, matches nothing.
  EXPECT_EQ(ds.IndexDefs.GetIndexForFields("id", false), &ds.IndexDefs[0]);
  EXPECT_EQ(ds.IndexDefs.GetIndexForFields("Name", false), &ds.IndexDefs[1]);
  EXPECT_EQ(ds.IndexDefs.GetIndexForFields(" name ; id ", true), &ds.IndexDefs[1]);
  EXPECT_EQ(ds.IndexDefs.GetIndexForFields("Id", true), nullptr);
  EXPECT_EQ(ds.IndexDefs.GetIndexForFields("Name;Id;More", false), nullptr);
  EXPECT_EQ(ds.IndexDefs.GetIndexForFields("", false), nullptr);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { ds.IndexDefs.FindIndexForFields("Id;Name"); }),
            "No index for fields 'Id;Name'");

  // SetOptions is a caller's edit too: it counts in Changes and makes the list stale, and Assign
  // then carries the new options and the name over.
  ds.IndexDefs[1].SetOptions(ixUnique);
  EXPECT_EQ(ds.Changes, 1);
  EXPECT_FALSE(ds.IndexDefs.Updated());
  TIndexDefs copy(nullptr);
  copy.Assign(ds.IndexDefs);
  EXPECT_EQ(copy[1].Options(), ixUnique);
  EXPECT_EQ(copy[1].Name(), "ByName");
}
