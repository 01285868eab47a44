// Locate through an index and by scanning: case rules, partial keys, compound keys, ranges
// and filters.
#include <gtest/gtest.h>

#include <set>

#include "DataSetTestSupport.h"

namespace {

using namespace ds_test;

class LocateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = MemoryDataBase();
    CreateTable(*db, {"People",
                      {{"Name", ftString, 20}, {"City", ftString, 20}, {"Age", ftInteger}},
                      {Ix("ixName", "Name"), Ix("ixNameCI", "Name", ixopt::CaseInsensitive),
                       Ix("ixNameCity", "Name;City"), Ix("ixAge", "Age", ixopt::Descending)}});
    ds = OpenDataSet(*db, "People");
    const std::vector<std::tuple<const char*, const char*, int>> people = {
        {"abc", "Oslo", 30}, {"ABC", "Rome", 40}, {"Ab", "Zzz", 50},   {"Abc", "Aaa", 60},
        {"Abd", "Zed", 70},  {"Bob", "Oslo", 30}, {"bob", "Lima", 80}, {"Carl", "Rome", 90}};
    for (const auto& [name, city, age] : people) {
      ds->Add({{"Name", name}, {"City", city}, {"Age", age}});
    }
  }

  // The record found (name and city), or "" when none; goTo moves the dataset there.
  std::string Locate(const std::string& index, const std::vector<std::string>& names,
                     const std::vector<Variant>& values, TLocateOptions options,
                     bool goTo = false) {
    std::vector<uint8_t> key(static_cast<size_t>(ds->RecBufSize()), 0);
    ds->InitKeyBuffer(key.data(), false);
    for (size_t i = 0; i < names.size(); ++i) {
      const int position = ds->FieldPosition(names[i]);
      if (position >= 0) ds->DataSetSetFieldDataToRecBufAsVariant(key.data(), position, values[i]);
    }
    if (!ds->DoLocate(index, key.data(), goTo, !index.empty(), options, names, key.data())) {
      return "";
    }
    return ds->Get(key.data(), "Name").AsString() + "/" + ds->Get(key.data(), "City").AsString();
  }

  std::unique_ptr<TVorDataBase> db;
  std::unique_ptr<TTestDataSet> ds;
};

TEST_F(LocateTest, CaseRulesPartialKeysAndCompoundKeys) {
  struct Case {
    const char* Index;
    std::vector<std::string> Names;
    std::vector<Variant> Values;
    TLocateOptions Options;
    const char* Found;
  };
  // In the locale's order letter case counts only where the letters are equal:
  //   ixName, ixNameCity: abc/Oslo Ab/Zzz Abc/Aaa ABC/Rome Abd/Zed bob/Lima Bob/Oslo Carl/Rome
  //   ixNameCI:           Ab/Zzz abc/Oslo ABC/Rome Abc/Aaa Abd/Zed Bob/Oslo bob/Lima Carl/Rome
  const std::vector<Case> cases = {
      // Exact through the index.
      {"ixName", {"Name"}, {"Bob"}, 0, "Bob/Oslo"},
      {"ixName", {"Name"}, {"Bo"}, 0, ""},
      // Partial and case-insensitive on a case-sensitive index: found by scanning.
      {"ixName", {"Name"}, {"bo"}, loPartialKey | loCaseInsensitive, "bob/Lima"},
      {"ixName", {"Name"}, {"Bo"}, loPartialKey, "Bob/Oslo"},
      {"ixName", {"Name"}, {"CAR"}, loPartialKey | loCaseInsensitive, "Carl/Rome"},
      // A partial value longer than the record's never matches it.
      {"ixName", {"Name"}, {"Abcd"}, loPartialKey, ""},
      // Case-sensitive on a case-insensitive index, where "abc" comes before "ABC".
      {"ixNameCI", {"Name"}, {"ABC"}, 0, "ABC/Rome"},
      {"ixNameCI", {"Name"}, {"bob"}, 0, "bob/Lima"},
      {"ixNameCI", {"Name"}, {"BOB"}, loCaseInsensitive, "Bob/Oslo"},
      // Partial on the first of two key fields: matches lie apart in the index's order, and
      // "ABC" (beyond "Ab" by its first two letters) sorts before "Abd".
      {"ixNameCity", {"Name", "City"}, {"Ab", "Zed"}, loPartialKey, "Abd/Zed"},
      {"ixName", {"Name"}, {"Abd"}, loPartialKey, "Abd/Zed"},
      {"ixNameCity", {"City", "Name"}, {"Zed", "Ab"}, loPartialKey, "Abd/Zed"},
      {"ixNameCity", {"Name", "City"}, {"Ab", "Zzz"}, 0, "Ab/Zzz"},
      {"ixNameCity", {"Name", "City"}, {"Ab", "Zed"}, 0, ""},
      // A field the index does not lead with, and a descending index.
      {"ixNameCity", {"City"}, {"Lima"}, 0, "bob/Lima"},
      {"ixAge", {"Age"}, {60}, 0, "Abc/Aaa"},
      {"ixAge", {"Age", "City"}, {30, "Oslo"}, 0, "Bob/Oslo"},
      {"ixAge", {"Age"}, {35}, 0, ""},
      // The current index when none is named.
      {"", {"Age"}, {90}, 0, "Carl/Rome"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Locate(c.Index, c.Names, c.Values, c.Options), c.Found)
        << c.Index << " " << c.Names[0] << "=" << c.Values[0].AsString() << " options "
        << int{c.Options};
    EXPECT_FALSE(ds->ReadLocked());
  }
  EXPECT_EQ(EngineErrorOf([&] { Locate("ixName", {"Nope"}, {1}, 0); }).Code, 10116);
  EXPECT_EQ(EngineErrorOf([&] { Locate("ixNope", {"Name"}, {"x"}, 0); }).Code, 9997);
}

TEST_F(LocateTest, GoToRecordPositionsTheDataset) {
  EXPECT_EQ(Locate("ixNameCity", {"City"}, {"Lima"}, 0, true), "bob/Lima");
  EXPECT_EQ(ds->Get("Name").AsString(), "bob");
  EXPECT_EQ(ds->RecordState(), 1);
  // The dataset's own index follows: the next record in ixName's order.
  ASSERT_TRUE(ds->DataSetNext());
  EXPECT_EQ(ds->Get("Name").AsString(), "Bob");
}

TEST_F(LocateTest, RangesAndFiltersHideMatches) {
  // A range on the current index: only its records are found.
  ds->ResetRange();
  ds->DataSetSetFieldDataToRecBufAsVariant(ds->RangeRecBuf(0), ds->Pos("Name"), "B");
  ds->DataSetSetFieldDataToRecBufAsVariant(ds->RangeRecBuf(1), ds->Pos("Name"), "Z");
  ds->SetRangeActive(true);
  EXPECT_EQ(Locate("", {"City"}, {"Oslo"}, 0), "Bob/Oslo");
  EXPECT_EQ(Locate("ixAge", {"City"}, {"Oslo"}, 0), "Bob/Oslo");
  EXPECT_EQ(Locate("", {"Name"}, {"Abc"}, 0), "");
  ds->SetRangeActive(false);

  // A record filter that hides the first match: the later, visible one is found.
  std::set<std::string> hidden{"abc"};
  ds->SetRecordFilter([&](TVorDataSet& set, const uint8_t* buffer) {
    auto& self = static_cast<TTestDataSet&>(set);
    return hidden.count(self.Get(buffer, "Name").AsString()) == 0;
  });
  ds->PrepareFilter();
  ASSERT_TRUE(ds->FilterActive());
  EXPECT_EQ(Locate("ixNameCity", {"City"}, {"Oslo"}, 0), "Bob/Oslo");
  hidden = {"abc", "bob"};
  EXPECT_EQ(Locate("ixName", {"Name"}, {"BOB"}, loCaseInsensitive), "Bob/Oslo");
  EXPECT_EQ(Locate("ixNameCI", {"Name"}, {"BOB"}, loCaseInsensitive), "Bob/Oslo");
  hidden = {"abc", "bob", "Bob"};
  EXPECT_EQ(Locate("ixName", {"Name"}, {"bob"}, loCaseInsensitive), "");
  EXPECT_EQ(ds->DataSetRecordCount(), 5);
  ds->ResetFilter();
  EXPECT_EQ(Locate("ixName", {"Name"}, {"BOB"}, loCaseInsensitive), "bob/Lima");
}

}  // namespace
