// Filtered datasets: which records pass, how far the indexes answered and how many records
// had to be read, navigation and counts within the passing records, ranges, the record
// filter hook, SQL rules for nulls, and preparations that fail.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "FilterTableSupport.h"

namespace {

using namespace filter_table;

// K X Y P Name Act; P = K / 2 - 2.
const std::vector<TRow> Rows = {
    {1, 5, 5, -1.5, "Ab", true},   {2, 3, 1, -1, "abc", false}, {3, {}, {}, -0.5, {}, {}},
    {4, 5, 7, 0, "Abc", true},     {5, 7, 5, 0.5, "Ac", false}, {6, 1, 3, 1, "b", true},
    {7, 2, {}, 1.5, "Ab*", false}, {8, 5, 2, 2, "AB", {}},      {9, {}, 5, 2.5, "ab", true},
    {10, 9, 9, 3, "Abd", false},
};

class FilterTest : public ::testing::Test {
 protected:
  void Open(const TTableShape& shape = {}, const std::string& index = "ixK") {
    db = MemoryDataBase();
    ds = CreateFilterTable(*db, shape, index);
    for (const TRow& r : Rows) AddRow(*ds, r);
  }
  // The K values that pass, and how many records the preparation read.
  std::vector<int> Passing(const std::string& text, TFilterOptions options, int64_t* read) {
    const int64_t before = ds->FilterMgr().RecordsEvaluated();
    Filter(*ds, text, options);
    if (read) *read = ds->FilterMgr().RecordsEvaluated() - before;
    return Forward(*ds);
  }
  uint32_t AddressOf(int k) {
    ds->InitRecordBuffer();
    ds->Set("K", k);
    EXPECT_TRUE(ds->InternalFind(fmExact, "ixK"));
    return ds->Address();
  }

  std::unique_ptr<TVorDataBase> db;
  std::unique_ptr<TTestDataSet> ds;
};

struct TCase {
  const char* Text;
  std::vector<int> Expected;
  TOptimizationLevel Level;
  int64_t Read = -1;  // records evaluated; -1: not checked
  TFilterOptions Options = 0;
  bool Sql = false;
};

TEST_F(FilterTest, IndexAnswersAgreeWithTheComparisons) {
  Open();
  const std::vector<TCase> cases = {
      // Non-unique ascending and descending indexes: the run of the value is in or out.
      {"X > 5", {5, 10}, olFull, 0},
      {"X >= 5", {1, 4, 5, 8, 10}, olFull, 0},
      {"5 < X", {5, 10}, olFull, 0},
      {"Y > 5", {4, 10}, olFull, 0},
      {"Y >= 5", {1, 4, 5, 9, 10}, olFull, 0},
      {"Y < 5", {2, 3, 6, 7, 8}, olFull, 0},
      {"Y <= 5", {1, 2, 3, 5, 6, 7, 8, 9}, olFull, 0},
      {"K > 8", {9, 10}, olFull, 0},
      // A field without value is below every value and unequal to each.
      {"X <> 5", {2, 3, 5, 6, 7, 9, 10}, olFull, 0},
      {"X < 5", {2, 3, 6, 7, 9}, olFull, 0},
      {"NOT (X = 5)", {2, 3, 5, 6, 7, 9, 10}, olFull, 0},
      {"X IS NULL", {3, 9}, olFull, 0},
      {"Y IS NOT NULL", {1, 2, 4, 5, 6, 8, 9, 10}, olFull, 0},
      {"Y = NULL", {3, 7}, olFull, 0},
      // ... and under SQL rules no comparison with it holds.
      {"X <> 5", {2, 5, 6, 7, 10}, olFull, 0, 0, true},
      {"X < 5", {2, 6, 7}, olFull, 0, 0, true},
      {"Y < 5", {2, 6, 8}, olFull, 0, 0, true},
      {"Y <= 5", {1, 2, 5, 6, 8, 9}, olFull, 0, 0, true},
      {"NOT (X = 5)", {2, 3, 5, 6, 7, 9, 10}, olFull, 0, 0, true},
      {"X IN (1, 2, 3)", {2, 6, 7}, olFull, 0},
      {"X IN (5)", {1, 4, 8}, olFull, 0},
      {"Y IN (9, 1, 9)", {2, 10}, olFull, 0},
      // Strings: a LIKE prefix narrows what is read; partial and exact compares.
      {"Name LIKE 'Ab%'", {1, 4, 7, 10}, olPartial, 4},
      {"Name LIKE 'A_c%'", {4}, olPartial, 6},
      {"Name = 'Ab*'", {1, 4, 7, 10}, olFull, 0},
      {"Name = 'Ab*'", {7}, olFull, 0, foNoPartialCompare},
      {"Name LIKE 'Ab*'", {7}, olPartial, 1, foNoPartialCompare},
      {"Name > 'Ab' AND Name < 'Ac'", {4, 7, 10}, olFull, 0},
      // A case-sensitive index cannot answer a filter that ignores case.
      {"Name LIKE 'ab%'", {1, 2, 4, 7, 8, 9, 10}, olNone, 10, foCaseInsensitive},
      {"Name = 'AB'", {1, 8, 9}, olNone, 10, foCaseInsensitive},
      // Boolean fields standing alone.
      {"NOT Act", {2, 3, 5, 7, 8, 10}, olFull, 0},
      {"Act AND X = 5", {1, 4}, olFull, 0},
      {"Act = FALSE OR X = 9", {2, 5, 7, 10}, olFull, 0},
      // Constants stand for every record or for none.
      {"1 = 1 AND Name = 'Ab'", {1}, olFull, 0},
      {"0 = 0 AND X = 5", {1, 4, 8}, olFull, 0},
      {"1 = 0 OR X = 9", {10}, olFull, 0},
      {"1 = 1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, olFull, 0},
      {"NOT (1 = 1) OR K = 2", {2}, olFull, 0},
      {"0 = 0 AND X = 5", {1, 4, 8}, olFull, 0, 0, true},
      // What the indexes cannot answer is evaluated, only where it must be.
      {"X = 5 OR P > 0", {1, 4, 5, 6, 7, 8, 9, 10}, olNone, 10},
      {"X = 5 AND P > 0", {8}, olPartial, 3},
      // A constant the key cannot hold is compared record by record.
      {"Name <= 'Abcdefghij'", {1, 3, 4, 7, 8}, olNone, 10},
      {"X < Y", {4, 6, 9}, olNone, 10},
      {"K >= 3 AND K <= 4 OR X = 9", {3, 4, 10}, olFull, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " options " + std::to_string(c.Options) +
                 (c.Sql ? " sql" : ""));
    db->SetInQuery(c.Sql);
    int64_t read = 0;
    std::vector<int> passing = Passing(c.Text, c.Options, &read);
    if (c.Sql) std::sort(passing.begin(), passing.end());
    EXPECT_EQ(passing, c.Expected);
    EXPECT_EQ(ds->DataSetRecordCount(), static_cast<int32_t>(c.Expected.size()));
    EXPECT_EQ(ds->FilterMgr().Tree().RootLevel(), c.Level);
    if (c.Read >= 0) {
      EXPECT_EQ(read, c.Read);
    }
    db->SetInQuery(false);
    ds->ResetFilter();
  }
}

TEST_F(FilterTest, NavigationAndCountsStayWithinThePassingRecords) {
  Open({}, "ixX");
  Filter(*ds, "X >= 5 OR X IS NULL");
  // Index order: nulls first, then X ascending, equal keys by record id.
  EXPECT_EQ(Forward(*ds), (std::vector<int>{3, 9, 1, 4, 8, 5, 10}));
  EXPECT_EQ(Backward(*ds), (std::vector<int>{3, 9, 1, 4, 8, 5, 10}));
  EXPECT_EQ(ds->DataSetRecordCount(), 7);
  // Record numbers are those of the index.
  ASSERT_TRUE(ds->DataSetFirst());
  EXPECT_EQ(ds->RecNo(), 1);
  ASSERT_TRUE(ds->DataSetNext() && ds->DataSetNext());
  EXPECT_EQ(ds->RecNo(), 6);  // 3, 9, then X = 1, 2, 3 precede X = 5

  TFilterMgr& mgr = ds->FilterMgr();
  const uint32_t six = AddressOf(6), ten = AddressOf(10), nine = AddressOf(9);
  EXPECT_FALSE(mgr.IsInFilter(six));
  EXPECT_TRUE(mgr.IsInFilter(ten));
  // X = 1 does not pass: the next passing record in index order is K 1 (X = 5).
  EXPECT_EQ(mgr.InternalFindNearestRecAddr(six, fmAtOrAbove), AddressOf(1));
  EXPECT_EQ(mgr.InternalFindNearestRecAddr(six, fmAtOrBelow), nine);
  EXPECT_EQ(mgr.InternalFindNearestRecAddr(six, fmExact), 0u);
  EXPECT_EQ(mgr.InternalFindNearestRecAddr(ten, fmAbove), 0u);
  EXPECT_EQ(mgr.InternalFindNearestRecAddr(ten, fmAtOrAbove), ten);
  EXPECT_EQ(mgr.InternalFindNearestRecAddr(ten, fmNearest), ten);
  EXPECT_EQ(mgr.InternalFindNearestRecAddr(AddressOf(5), fmAbove), ten);
  EXPECT_EQ(mgr.MoveRecAddr(nine, 3), AddressOf(8));
  EXPECT_EQ(mgr.MoveRecAddr(nine, -2), 0u);
  EXPECT_EQ(mgr.EndRecAddr(false), ten);

  // A search lands on the nearest passing record.
  ds->InitRecordBuffer();
  ds->Set("X", 2);
  ASSERT_TRUE(ds->FindKeyInRange(fmAtOrAbove, "ixX"));
  EXPECT_EQ(ds->Get("K").AsInteger(), 1);
  ds->InitRecordBuffer();
  ds->Set("X", 8);
  ASSERT_TRUE(ds->FindKeyInRange(fmAtOrBelow, "ixX"));
  EXPECT_EQ(ds->Get("K").AsInteger(), 5);
  ds->InitRecordBuffer();
  ds->Set("X", 3);
  EXPECT_FALSE(ds->FindKeyInRange(fmExact, "ixX"));
}

TEST_F(FilterTest, RangesNarrowTheFilterAndKeepTheIndexOrder) {
  Open({}, "ixY");
  ds->ResetRange();
  ds->DataSetSetFieldDataToRecBufAsVariant(ds->RangeRecBuf(0), ds->Pos("Y"), 7);
  ds->DataSetSetFieldDataToRecBufAsVariant(ds->RangeRecBuf(1), ds->Pos("Y"), 2);
  ds->SetRangeActive(true);
  // Descending, equal keys too: 7, 5 (K 9, 5, 1), 3, 2.
  EXPECT_EQ(Forward(*ds), (std::vector<int>{4, 9, 5, 1, 6, 8}));
  Filter(*ds, "X >= 5");
  EXPECT_EQ(Forward(*ds), (std::vector<int>{4, 5, 1, 8}));
  EXPECT_EQ(Backward(*ds), (std::vector<int>{4, 5, 1, 8}));
  EXPECT_EQ(ds->DataSetRecordCount(), 4);
  ASSERT_TRUE(ds->DataSetFirst() && ds->DataSetNext());
  // Record numbers count from the range start (K 10 with Y = 9 lies before it).
  EXPECT_EQ(ds->FilterMgr().StartRecNo(), 2);
  EXPECT_EQ(ds->GetBufferRecNo(ds->RecBuf()), 3);
  // The same inside an SQL statement, in address order.
  db->SetInQuery(true);
  Filter(*ds, "P > 0 AND Y < 6");
  EXPECT_EQ(Forward(*ds), (std::vector<int>{5, 6, 8, 9}));
  db->SetInQuery(false);
  Filter(*ds, "X >= 5");
  // A range whose start lies above its end holds nothing.
  ds->ResetRange();
  ds->DataSetSetFieldDataToRecBufAsVariant(ds->RangeRecBuf(0), ds->Pos("Y"), 2);
  ds->DataSetSetFieldDataToRecBufAsVariant(ds->RangeRecBuf(1), ds->Pos("Y"), 7);
  ds->SetRangeActive(true);
  EXPECT_TRUE(Forward(*ds).empty());
  EXPECT_EQ(ds->DataSetRecordCount(), 0);
  ds->SetRangeActive(false);
  EXPECT_EQ(Forward(*ds), (std::vector<int>{10, 4, 5, 1, 8}));
}

TEST_F(FilterTest, InsideAStatementEvaluatedRecordsComeInAddressOrder) {
  Open({}, "ixY");
  db->SetInQuery(true);
  Filter(*ds, "Y < 5 OR P > 2");
  std::vector<uint32_t> addresses = ForwardAddresses(*ds);
  EXPECT_TRUE(std::is_sorted(addresses.begin(), addresses.end()));
  std::vector<int> passing = Forward(*ds);
  EXPECT_EQ(std::set<int>(passing.begin(), passing.end()), (std::set<int>{2, 6, 8, 9, 10}));
  EXPECT_EQ(ds->DataSetRecordCount(), 5);
  db->SetInQuery(false);
}

TEST_F(FilterTest, TheRecordFilterHookRunsOnlyWhileMovingAndCounting) {
  Open({}, "ixX");
  int calls = 0;
  bool unlocked = false;
  ds->SetRecordFilter([&](TVorDataSet& set, const uint8_t* buffer) {
    ++calls;
    // Records are read under a read lock, or another process could be changing them.
    unlocked = unlocked || !set.ReadLocked();
    auto& t = static_cast<TTestDataSet&>(set);
    return t.Get(buffer, "K").AsInteger() % 2 == 0;
  });
  Filter(*ds, "");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Forward(*ds), (std::vector<int>{6, 2, 4, 8, 10}));
  EXPECT_GT(calls, 0);
  EXPECT_EQ(ds->DataSetRecordCount(), 5);
  EXPECT_EQ(Backward(*ds), (std::vector<int>{6, 2, 4, 8, 10}));
  // With a text the hook narrows what the text lets through.
  Filter(*ds, "X = 5");
  EXPECT_EQ(Forward(*ds), (std::vector<int>{4, 8}));
  EXPECT_EQ(ds->DataSetRecordCount(), 2);
  EXPECT_FALSE(unlocked);
  TFilterMgr& mgr = ds->FilterMgr();
  EXPECT_EQ(mgr.MoveRecAddr(AddressOf(4), 1), AddressOf(8));
  EXPECT_EQ(mgr.InternalFindNearestRecAddr(AddressOf(1), fmAtOrAbove), AddressOf(4));
  EXPECT_EQ(mgr.EndRecAddr(true), AddressOf(4));
  ds->SetRecordFilter(nullptr);
  ds->ResetFilter();
  EXPECT_EQ(Forward(*ds).size(), Rows.size());
}

TEST_F(FilterTest, ChangesAreSeenAndTextsCompareExactly) {
  Open();
  Filter(*ds, "Name = 'ab'");
  EXPECT_EQ(Forward(*ds), (std::vector<int>{9}));
  // Another text in another letter case is another filter.
  Filter(*ds, "Name = 'Ab'");
  EXPECT_EQ(Forward(*ds), (std::vector<int>{1}));
  Filter(*ds, "X = 5");
  AddRow(*ds, {11, 5, 0, 0.0, "new", true});
  EXPECT_EQ(Forward(*ds), (std::vector<int>{1, 4, 8, 11}));
  // A change made inside an outer bracket prepares the filter again at once.
  ds->BeginWrite();
  AddRow(*ds, {12, 5, 0, 0.0, "new", true});
  EXPECT_EQ(ds->DataSetRecordCount(), 5);
  ds->EndAccess();
  ASSERT_TRUE(ds->DataSetFirst());
  ASSERT_EQ(ds->Get("K").AsInteger(), 1);
  ds->Set("X", 6);
  ds->UpdateStoredRecord();
  EXPECT_EQ(Forward(*ds), (std::vector<int>{4, 8, 11, 12}));
  ASSERT_TRUE(ds->DataSetLast());
  ASSERT_EQ(ds->DeleteRecord(), 0);
  EXPECT_EQ(Forward(*ds), (std::vector<int>{4, 8, 11}));
  EXPECT_EQ(ds->DataSetRecordCount(), 3);
  ds->ResetFilter();
  EXPECT_FALSE(ds->FilterActive());
  EXPECT_EQ(Forward(*ds).size(), Rows.size() + 1);
}

TEST_F(FilterTest, FailedPreparationsLeaveNoBracketOpen) {
  Open();
  // Not a filter at all: the manager stays inactive.
  EXPECT_EQ(EngineErrorOf([&] { Filter(*ds, "Act"); }).Code, 10051);
  EXPECT_FALSE(ds->FilterActive());
  EXPECT_NE(EngineErrorOf([&] { Filter(*ds, "Nope = 1"); }).Code, 0);
  EXPECT_FALSE(ds->FilterActive());
  EXPECT_FALSE(ds->ReadLocked());
  // Arithmetic fails while the records are evaluated: the list is left empty.
  EXPECT_EQ(EngineErrorOf([&] { Filter(*ds, "X = 5 AND P + 1 > 2"); }).Code, 10115);
  EXPECT_FALSE(ds->ReadLocked());
  EXPECT_FALSE(ds->WriteLocked());
  EXPECT_TRUE(Forward(*ds).empty());
  EXPECT_FALSE(ds->ReadLocked());
  Filter(*ds, "X = 5");
  EXPECT_EQ(Forward(*ds), (std::vector<int>{1, 4, 8}));
  // Active without a list, as a failure between parsing and evaluating leaves it: moving
  // and counting report it, and release the bracket they took.
  ds->FilterMgr().Rebuild(true);
  for (const auto& step :
       std::vector<std::function<void()>>{[&] { ds->DataSetFirst(); }, [&] { ds->DataSetLast(); },
                                          [&] { ds->DataSetRecordCount(); }}) {
    try {
      step();
      ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
      EXPECT_NE(std::string(e.what()).find(
                    "Filter allocation error. Current Filter has not been assigned"),
                std::string::npos);
    }
    EXPECT_FALSE(ds->ReadLocked());
  }
  Filter(*ds, "X = 5");
  EXPECT_EQ(Forward(*ds), (std::vector<int>{1, 4, 8}));
}

TEST_F(FilterTest, LongChainsAndListsArePreparedWithoutRecursion) {
  Open();
  std::string orChain = "K = 4", andChain = "K <= 3", inList = "K IN (6";
  for (int i = 1000; i < 2000; ++i) {
    orChain += " OR K = " + std::to_string(i);
    andChain += " AND K <> " + std::to_string(i);
    inList += ", " + std::to_string(i);
  }
  Filter(*ds, orChain);
  EXPECT_EQ(Forward(*ds), (std::vector<int>{4}));
  EXPECT_EQ(ds->FilterMgr().Tree().RootLevel(), olFull);
  Filter(*ds, andChain);
  EXPECT_EQ(Forward(*ds), (std::vector<int>{1, 2, 3}));
  Filter(*ds, inList + ", 9)");
  EXPECT_EQ(Forward(*ds), (std::vector<int>{6, 9}));
  Filter(*ds, "NOT (" + orChain + ")");
  EXPECT_EQ(ds->DataSetRecordCount(), 9);
}

TEST_F(FilterTest, QueryWithoutIndexOverAnEmptyTableIsEmpty) {
  db = MemoryDataBase();
  ds = CreateFilterTable(*db, {});
  db->SetInQuery(true);
  Filter(*ds, "P > 1");
  EXPECT_TRUE(Forward(*ds).empty());
  EXPECT_EQ(ds->DataSetRecordCount(), 0);
  db->SetInQuery(false);
}

// Names in Windows-1250, letters in octal: \245 Ą, \271 ą, \243 Ł, \263 ł, \277 ż, \257 Ż,
// \363 ó; \377 is the dot above, which the locale sorts before the letters. "Ab" is the
// beginning of case variants of others ("abż", "abc").
const std::vector<std::string> PolishNames = {
    "Abc",    "Abz",       "Ab\277a",   "Ab\271",      "Ab\245z", "ab\277",  "\245bc",
    "\271bc", "\245B\363", "\243\363d", "\263\363dka", "\257aba", "\277aba", "Zaba",
    "zab",    "Abcd",      "Ab\377",    "Aba",         "abc",     "ABC",     "Ab",
};

TEST(FilterLocaleTest, LikePrefixesKeepEveryMatchUnderEitherCollation) {
  for (const TSortOrder order : {soANSI, soASCII}) {
    for (const bool caseInsensitive : {false, true}) {
      SCOPED_TRACE(std::string(order == soANSI ? "locale" : "bytes") +
                   (caseInsensitive ? ", case-insensitive" : ", case-sensitive"));
      auto db = MemoryDataBase();
      auto ds = CreateFilterTable(*db, {order, caseInsensitive}, "ixName");
      int k = 0;
      for (const std::string& name : PolishNames) AddRow(*ds, {++k, 1, 1, 0.0, name, true});
      const std::vector<TStoredRecord> all = Unfiltered(*ds);
      const TFilterOptions options = caseInsensitive ? foCaseInsensitive : 0;
      for (const char* text :
           {"Name LIKE 'Ab%'", "Name LIKE 'ab%'", "Name LIKE '\245%'", "Name LIKE '\271b%'",
            "Name LIKE '\243\363%'", "Name LIKE '\277ab%'", "Name LIKE 'Ab\277%'", "Name = 'Ab*'",
            "Name = '\245b*'", "Name >= 'Ab' AND Name < 'Ac'", "Name LIKE 'Ab_'",
            "Name LIKE 'A%' AND NOT (Name LIKE 'Ab%')"}) {
        SCOPED_TRACE(text);
        Filter(*ds, text, options);
        EXPECT_EQ(ForwardAddresses(*ds), EvaluateEach(*ds, all, text, options, false));
        ds->ResetFilter();
      }
      const int64_t before = ds->FilterMgr().RecordsEvaluated();
      Filter(*ds, "Name LIKE 'Ab%'", options);
      const int64_t read = ds->FilterMgr().RecordsEvaluated() - before;
      // Abc, Abz, Abża, Abą, AbĄz, Abcd, Ab˙, Aba, Ab; and abż, abc, ABC without regard to case.
      EXPECT_EQ(ds->DataSetRecordCount(), caseInsensitive ? 12 : 9);
      if (order == soASCII) {
        // Only the run of the prefix was read.
        EXPECT_EQ(ds->FilterMgr().Tree().RootLevel(), olPartial);
        EXPECT_EQ(read, ds->DataSetRecordCount());
      } else {
        EXPECT_EQ(read, static_cast<int64_t>(PolishNames.size()));
      }
    }
  }
}

}  // namespace
