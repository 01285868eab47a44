/*
 * Tests finding records in the in-memory dataset and the fields that depend on them: bookmarks,
 * Locate with its options, Lookup, Locate under a filter, calculated fields, lookup fields reading
 * another dataset, and persistent fields checked against the column definitions at Open. Each test
 * builds its own dataset, from MakeNumbers or with AddColumn and AddRow, checks positions through
 * CurrentN and RecNo, and errors through ErrorOf.
 */
#include <gtest/gtest.h>

#include "DataSetTestSupport.h"
#include "platform/data/DbConsts.h"
#include "platform/data/NumericFields.h"
#include "platform/data/StringField.h"

using namespace dbconsts;

// MoveBy(4) from record 1 reaches 5 and MoveBy(15) then reaches 20; each bookmark is four bytes
// and they compare in record order.
TEST(DataSetSearchTest, BookmarksReturnToTheirRecords) {
  auto ds = MakeNumbers(30);
  ds->Open();
  ds->MoveBy(4);
  const TBookmark five = ds->GetBookmark();
  ASSERT_EQ(five.size(), 4u);
  ds->MoveBy(15);
  const TBookmark twenty = ds->GetBookmark();
  EXPECT_LT(ds->CompareBookmarks(five, twenty), 0);
  EXPECT_EQ(ds->CompareBookmarks(five, five), 0);
  ds->GotoBookmark(five);
  EXPECT_EQ(CurrentN(*ds), 5);
  EXPECT_TRUE(ds->BookmarkValid(five));

  ds->Delete();  // record 5
  // Deleting record 5 invalidates its bookmark and moves the cursor to 6, where the failed
  // GotoBookmark leaves it.
  EXPECT_FALSE(ds->BookmarkValid(five));
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { ds->GotoBookmark(five); }), SRecordNotFound);
  EXPECT_EQ(CurrentN(*ds), 6);  // where it was
  ds->GotoBookmark(twenty);
  EXPECT_EQ(CurrentN(*ds), 20);

  auto empty = MakeNumbers(0);
  empty->Open();
  EXPECT_TRUE(empty->GetBookmark().empty());
  empty->GotoBookmark({});  // no bookmark, no move
}

TEST(DataSetSearchTest, LocateFindsByValuesAndOptions) {
  auto ds = std::make_unique<TMemoryDataSet>();
  ds->AddColumn("N", ftInteger);
  ds->AddColumn("Name", ftString, 20);
  ds->AddColumn("Price", ftFloat);
  ds->AddColumn("When", ftDate);
  // Rows mix letter case and hold nulls in Name and When, so one table serves every Locate option
  // below.
  ds->AddRow({1, "Apple", 1.5, Variant::FromDateTime(45000)});
  ds->AddRow({2, "apricot", 2.5, Variant::FromDateTime(45001)});
  ds->AddRow({3, "Banana", 4.5, Variant::Null()});
  ds->AddRow({4, "\xC6ma", 6.0, Variant::FromDateTime(45002)});  // "Ćma" in Windows-1250
  ds->AddRow({5, Variant::Null(), 6.0, Variant::FromDateTime(45002)});
  ds->Open();

  struct TCase {
    std::string Fields;
    Variant Values;
    TLocateOptions Options;
    int64_t Expected;  // 0: not found
  };
  // Name matches exactly and by case unless options say otherwise: as prefixes, Ap finds Apple and
  // ap finds apricot, and AP with both options finds Apple first. Field names match regardless of
  // case and null matches null; several fields take an array of values, and values convert to the
  // field type, so text 4.5 finds Price 4.5, while 45002.5 misses a When of 45002 and 2.5 misses N
  // = 2.
  const std::vector<TCase> cases = {
      {"Name", "Banana", 0, 3},
      {"Name", "banana", 0, 0},
      {"Name", "banana", loCaseInsensitive, 3},
      {"Name", "Ap", loPartialKey, 1},
      {"Name", "ap", loPartialKey, 2},
      {"Name", "AP", loPartialKey | loCaseInsensitive, 1},
      {"Name", "Bananas", loPartialKey, 0},
      {"Name", "\xE6ma", loCaseInsensitive, 4},
      {"name", Variant::Null(), 0, 5},
      {"N;Price", Variant::Array({4, 6.0}), 0, 4},
      {"N;Price", Variant::Array({4, 6.5}), 0, 0},
      {"Price", "4.5", 0, 3},
      {"Price;When", Variant::Array({6.0, Variant::FromDateTime(45002)}), 0, 4},
      {"Price;When", Variant::Array({6.0, Variant::FromDateTime(45002.5)}), 0, 0},
      {"When", Variant::Null(), 0, 3},
      {"N", 2.5, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fields + " = " +
                 (c.Values.IsArray() || c.Values.IsNull() ? "..." : c.Values.AsString()));
    // Each search starts from the last record, where Eof is set, so a miss shows that both
    // position and flag stay.
    ds->Last();
    int scrolls = 0;
    // Counts scrolls during Locate only; a hit scrolls exactly once.
    ds->AfterScroll = [&](TDataSet&) { ++scrolls; };
    const bool found = ds->Locate(c.Fields, c.Values, c.Options);
    ds->AfterScroll = nullptr;
    EXPECT_EQ(found, c.Expected != 0);
    EXPECT_EQ(scrolls, found ? 1 : 0);
    // Not found: the dataset stays at its last record, still at the end.
    EXPECT_EQ(CurrentN(*ds), found ? c.Expected : 5);
    EXPECT_EQ(ds->Eof(), !found);
  }

  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { ds->Locate("Nope", 1, 0); }), "Field 'Nope' not found");
  // A scalar given for two fields counts as zero key values; text that cannot become an integer
  // fails in conversion with EVariantError instead.
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { ds->Locate("N;Price", 1, 0); }),
            "0 key values given for 2 fields");
  EXPECT_NE(ErrorOf<EVariantError>([&] { ds->Locate("N", "four", 0); }), "");
}

TEST(DataSetSearchTest, LookupAnswersWithoutMoving) {
  auto ds = MakeNumbers(10);
  ds->Open();
  // MoveBy(6) puts the cursor on 7; each Lookup below must leave it there.
  ds->MoveBy(6);
  const Variant one = ds->Lookup("N", 3, "Name");
  EXPECT_EQ(one.AsString(), "r3");
  // Several result fields come back as an array in the order named.
  const Variant two = ds->Lookup("Name", "r4", "N;Price");
  ASSERT_EQ(two.ArrayCount(), 2);
  EXPECT_EQ(two[0].AsInteger(), 4);
  EXPECT_DOUBLE_EQ(two[1].AsFloat(), 6.0);
  EXPECT_TRUE(ds->Lookup("N", 42, "Name").IsNull());
  EXPECT_EQ(CurrentN(*ds), 7);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { ds->Lookup("N", 3, "Nope"); }), "Field 'Nope' not found");
  EXPECT_EQ(CurrentN(*ds), 7);
  // The record it was on vanished meanwhile: the dataset shows its first record, not nothing.
  ds->Rows().erase(ds->Rows().begin() + 6);
  EXPECT_TRUE(ds->Lookup("N", 42, "Name").IsNull());
  EXPECT_EQ(CurrentN(*ds), 1);
  // Only that first record is buffered afterwards.
  EXPECT_EQ(ds->BufferedRecordCount(), 1);
}

TEST(DataSetSearchTest, LocateSeesOnlyRecordsThatPassTheFilter) {
  auto ds = MakeNumbers(10);
  ds->SetOnFilterRecord([](TDataSet& d, bool& accept) { accept = CurrentN(d) % 2 == 0; });
  ds->SetFiltered(true);
  ds->Open();
  EXPECT_FALSE(ds->Locate("N", 3, 0));
  EXPECT_TRUE(ds->Locate("N", 8, 0));
  // Only even N pass, so 8 is the fourth visible record and five records count.
  EXPECT_EQ(ds->RecNo(), 4);
  EXPECT_EQ(ds->RecordCount(), 5);
}

TEST(DataSetSearchTest, CalculatedFieldsFollowTheRecord) {
  auto ds = MakeNumbers(4);
  // Fields added before Open are persistent: only these four exist, and the Name column gets no
  // field.
  auto& n = ds->Fields().Add(std::make_unique<TIntegerField>("N"));
  auto& price = ds->Fields().Add(std::make_unique<TFloatField>("Price"));
  auto& twice = ds->Fields().Add(std::make_unique<TFloatField>("Twice"));
  twice.SetFieldKind(fkCalculated);
  auto& label = ds->Fields().Add(std::make_unique<TStringField>("Label", 12));
  label.SetFieldKind(fkCalculated);
  int calculations = 0;
  // Price is 1.5 times N, so Twice reads 3 on record 1 and 12 on record 4, and Label carries the N
  // of the record read.
  ds->OnCalcFields = [&](TDataSet&) {
    ++calculations;
    twice.SetAsFloat(price.AsFloat() * 2);
    label.SetAsString("N=" + n.AsString());
  };
  ds->Open();
  // Persistent fields: only those that were made exist.
  EXPECT_EQ(ds->FieldCount(), 4);
  EXPECT_EQ(ds->FindField("Name"), nullptr);
  // Only the two calculated fields take space here, one term for Twice and one for Label.
  EXPECT_EQ(ds->CalcFieldsSize(), (8 + 1) + (13 + 1));
  // A calculated field has no column, hence FieldNo -1.
  EXPECT_EQ(twice.FieldNo(), -1);
  EXPECT_DOUBLE_EQ(twice.AsFloat(), 3);
  EXPECT_EQ(label.AsString(), "N=1");
  ds->Last();
  EXPECT_EQ(label.AsString(), "N=4");

  // Written only while calculating (or editing).
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { twice.SetAsFloat(1); }),
            "Dataset not in edit or insert mode");

  ds->Edit();
  price.SetAsFloat(10);
  EXPECT_DOUBLE_EQ(twice.AsFloat(), 20);  // recalculated at once
  ds->Cancel();
  // Cancel restores Price 6 on record 4, and recalculation gives 12 again.
  EXPECT_DOUBLE_EQ(twice.AsFloat(), 12);

  ds->AutoCalcFields = false;
  ds->Edit();
  price.SetAsFloat(10);
  EXPECT_DOUBLE_EQ(twice.AsFloat(), 12);  // not until the record is read again
  ds->Post();
  // After Post the record is calculated again with the new Price.
  EXPECT_DOUBLE_EQ(twice.AsFloat(), 20);
  EXPECT_GT(calculations, 0);

  // Closing keeps persistent fields.
  ds->Close();
  EXPECT_EQ(ds->FieldCount(), 4);
  ds->Open();
  // Reopening reads record 1 again, recalculating Label.
  EXPECT_EQ(label.AsString(), "N=1");
}

TEST(DataSetSearchTest, LookupFieldsShowAnotherDatasetsValue) {
  auto products = MakeNumbers(5);
  products->Open();
  auto orders = std::make_unique<TMemoryDataSet>();
  orders->AddColumn("Product", ftInteger);
  orders->AddColumn("Amount", ftFloat);
  orders->AddRow({3, 100.0});
  orders->AddRow({5, 50.0});
  orders->AddRow({9, 1.0});
  orders->Fields().Add(std::make_unique<TIntegerField>("Product"));
  orders->Fields().Add(std::make_unique<TFloatField>("Amount"));
  // ProductName takes orders.Product, finds the products row whose N equals it and shows that
  // row's Name; product 9 has no match, so the field reads null.
  auto& name = orders->Fields().Add(std::make_unique<TStringField>("ProductName", 20));
  name.SetFieldKind(fkLookup);
  name.SetLookupDataSet(products.get());
  name.KeyFields = "Product";
  name.LookupKeyFields = "N";
  name.LookupResultField = "Name";
  orders->Open();
  EXPECT_EQ(name.AsString(), "r3");
  orders->Next();
  EXPECT_EQ(name.AsString(), "r5");
  orders->Next();
  EXPECT_TRUE(name.IsNull());

  auto incomplete = MakeNumbers(1);
  incomplete->Fields().Add(std::make_unique<TIntegerField>("N"));
  // A lookup field with no dataset or keys set makes Open fail and leaves the dataset closed.
  auto& broken = incomplete->Fields().Add(std::make_unique<TStringField>("X", 5));
  broken.SetFieldKind(fkLookup);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { incomplete->Open(); }),
            "Lookup information for field 'X' is incomplete");
  EXPECT_FALSE(incomplete->Active());

  auto selfish = MakeNumbers(1);
  auto& loop = selfish->Fields().Add(std::make_unique<TIntegerField>("N"));
  auto& self = selfish->Fields().Add(std::make_unique<TStringField>("Self", 5));
  self.SetFieldKind(fkLookup);
  // A lookup dataset that is the field's own dataset is refused at Open.
  self.SetLookupDataSet(selfish.get());
  self.KeyFields = loop.FieldName();
  self.LookupKeyFields = "N";
  self.LookupResultField = "Name";
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { selfish->Open(); }),
            "Field 'Self' cannot look up in its own dataset");

  // The lookup dataset going away leaves the field without one, not dangling.
  orders->Close();
  // orders is closed first; destroying products then clears the field's reference to it.
  products.reset();
  EXPECT_EQ(name.LookupDataSet(), nullptr);
}

TEST(DataSetSearchTest, PersistentFieldsMustMatchTheDefinitions) {
  auto wrongType = MakeNumbers(1);
  // A persistent field typed differently from its column fails Open, naming both types.
  wrongType->Fields().Add(std::make_unique<TStringField>("N", 5));
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { wrongType->Open(); }),
            "Type mismatch for field 'N', expecting: ftString actual: ftInteger");
  EXPECT_FALSE(wrongType->Active());

  auto unknown = MakeNumbers(1);
  unknown->Fields().Add(std::make_unique<TIntegerField>("Missing"));
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { unknown->Open(); }), "Field 'Missing' not found");

  // A persistent string field takes the size of its definition.
  auto sized = MakeNumbers(1);
  auto& name = sized->Fields().Add(std::make_unique<TStringField>("Name", 3));
  sized->Open();
  // Declared with size 3, the field takes 20 from the Name column definition.
  EXPECT_EQ(name.Size(), 20);
  EXPECT_EQ(name.AsString(), "r1");
}
