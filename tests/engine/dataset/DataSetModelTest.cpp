// Random adds, updates and deletes through two datasets of one table, checked against a
// simple model after every step: every index in order, every memo, the counts, and the
// table reopened from time to time.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "DataSetTestSupport.h"
#include "engine/index/KeyCollation.h"

namespace {

using namespace ds_test;

// Model of one record: the values an add or update is expected to leave in the table.
struct Row {
  int Code;
  std::string Name;
  int Qty;
  std::string Memo;
};

// Applies random changes through two datasets on one table while keeping the same changes in FRows
// and FIds. Check then compares the whole table with that model.
class ModelRun {
 public:
  // The two datasets use the two connections (which may be one).
  ModelRun(TVorDataBase& first, TVorDataBase& second, bool memory, unsigned seed) : FGen(seed) {
    CreateTable(
        first,
        {"Items",
         {{"Code", ftInteger}, {"Name", ftString, 12}, {"Qty", ftSmallint}, {"Memo", ftMemo}},
         {Ix("ixCode", "Code", ixopt::Unique), Ix("ixName", "Name", ixopt::CaseInsensitive)},
         memory});
    // Both datasets start on ixCode, which is the order Check's first pass and the final restore
    // rely on.
    FSets[0] = OpenDataSet(first, "Items", memory, "ixCode");
    FSets[1] = OpenDataSet(second, "Items", memory, "ixCode");
  }

  void Step() {
    // The first draw picks the dataset and the second the action: 0–3 add, 4–6 update, 7–8 delete,
    // 9 close and reopen. An empty model always adds, because ExistingCode divides by the model's
    // size.
    TTestDataSet& ds = *FSets[FGen() % 2];
    const int action = static_cast<int>(FGen() % 10);
    if (action < 4 || FRows.empty()) {
      Add(ds);
    } else if (action < 7) {
      Update(ds);
    } else if (action < 9) {
      Delete(ds);
    } else {
      ds.CloseDataSet();
      ds.DataSetOpen();
    }
  }

  // Check reads only through FSets[0], so changes made through FSets[1] must be visible to it.
  void Check() {
    TTestDataSet& ds = *FSets[0];
    ASSERT_EQ(ds.DataSetRecordCount(), static_cast<int32_t>(FRows.size()));
    // ixCode: ascending codes, with the right values.
    auto row = FRows.begin();
    // `row` advances along with the dataset. std::map iterates codes in ascending order, which is
    // ixCode's order.
    for (bool ok = ds.DataSetFirst(); ok; ok = ds.DataSetNext(), ++row) {
      ASSERT_NE(row, FRows.end());
      const Row& r = row->second;
      ASSERT_EQ(ds.Get("Code").AsInteger(), r.Code);
      ASSERT_EQ(ds.Get("Name").AsString(), r.Name);
      ASSERT_EQ(ds.Get("Qty").AsInteger(), r.Qty);
      ASSERT_EQ(ds.GetMemo("Memo"), r.Memo) << r.Code;
    }
    ASSERT_EQ(row, FRows.end());
    // ixName: names without regard to case, then record ids.
    std::vector<std::pair<std::string, uint32_t>> byName;
    // Ties between equal names are broken by ascending record id, so the expected order is
    // complete.
    for (const auto& [id, r] : FIds) byName.emplace_back(FRows.at(r).Name, id);
    std::sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) {
      const int c =
          CompareAnsiKeys(a.first.data(), b.first.data(), static_cast<int>(a.first.size()),
                          static_cast<int>(b.first.size()), true, false);
      return c != 0 ? c < 0 : a.second < b.second;
    });
    // After the ixName pass the dataset goes back to ixCode, the order the rest of the run
    // expects.
    ds.SetCurrentIndexName("ixName");
    size_t i = 0;
    for (bool ok = ds.DataSetFirst(); ok; ok = ds.DataSetNext(), ++i) {
      ASSERT_LT(i, byName.size());
      ASSERT_EQ(ds.RecordID(), byName[i].second);
    }
    ASSERT_EQ(i, byName.size());
    ds.SetCurrentIndexName("ixCode");
  }

 private:
  // One to four letters from a, A, b, B and c. Names that are equal, or equal apart from case,
  // come up often, which tests ixName's ties.
  std::string RandomName() {
    std::string name;
    const int length = 1 + static_cast<int>(FGen() % 4);
    for (int i = 0; i < length; ++i) name += "aAbBc"[FGen() % 5];
    return name;
  }
  // A quarter of memos are empty, a quarter short, and half a run of up to 2999 copies of one
  // letter.
  std::string RandomMemo() {
    switch (FGen() % 4) {
      case 0:
        return "";
      case 1:
        return "short " + std::to_string(FGen() % 100);
      default:
        return std::string(FGen() % 3000, static_cast<char>('a' + FGen() % 26));
    }
  }
  // Puts the dataset on the record of that code (through the index of codes).
  void GoTo(TTestDataSet& ds, int code) {
    ds.InitKeyBuffer(ds.RecBuf(), false);
    ds.Set("Code", code);
    ASSERT_TRUE(ds.FindKeyInRange(fmExact, "ixCode")) << code;
  }
  // Codes come only from 0–199, so adds and code changes often meet an existing code as the table
  // grows.
  int RandomCode() { return static_cast<int>(FGen() % 200); }
  int ExistingCode() {
    auto it = FRows.begin();
    std::advance(it, FGen() % FRows.size());
    return it->first;
  }

  void Add(TTestDataSet& ds) {
    const Row r{RandomCode(), RandomName(), static_cast<int>(FGen() % 1000) - 500, RandomMemo()};
    ds.InitRecordBuffer();
    ds.Set("Code", r.Code);
    ds.Set("Name", r.Name);
    ds.Set("Qty", r.Qty);
    // An empty memo is never set, which matches a Row whose Memo is empty.
    if (!r.Memo.empty()) ds.SetMemo("Memo", r.Memo);
    const EngineError e = EngineErrorOf([&] { ds.AddRecord(true); });
    // A duplicate code must be refused with 9729, and then the model is left unchanged.
    if (FRows.count(r.Code) != 0) {
      ASSERT_EQ(e.Code, 9729);
      return;
    }
    ASSERT_EQ(e.Code, 0) << e.Message;
    FRows[r.Code] = r;
    FIds[ds.RecordID()] = r.Code;
  }

  void Update(TTestDataSet& ds) {
    const int code = ExistingCode();
    GoTo(ds, code);
    // The id is taken before the update, because the model maps ids to codes and the code may
    // change.
    const uint32_t id = ds.RecordID();
    Row r = FRows.at(code);
    if (FGen() % 3 == 0) r.Code = RandomCode();
    if (FGen() % 2 == 0) r.Name = RandomName();
    r.Qty = static_cast<int>(FGen() % 1000) - 500;
    const bool memo = FGen() % 2 == 0;
    if (memo) r.Memo = RandomMemo();
    ds.Set("Code", r.Code);
    ds.Set("Name", r.Name);
    ds.Set("Qty", r.Qty);
    if (memo) ds.SetMemo("Memo", r.Memo);
    const EngineError e = EngineErrorOf([&] { ds.UpdateStoredRecord(); });
    // A code change onto another existing code must be refused with 9729. The model keeps the old
    // row, so the record must still match it.
    if (r.Code != code && FRows.count(r.Code) != 0) {
      ASSERT_EQ(e.Code, 9729);
      ds.ResetBlobs(ds.Address());
      return;
    }
    ASSERT_EQ(e.Code, 0) << e.Message;
    // Erasing before inserting also covers an update that keeps its code.
    FRows.erase(code);
    FRows[r.Code] = r;
    FIds[id] = r.Code;
  }

  void Delete(TTestDataSet& ds) {
    const int code = ExistingCode();
    GoTo(ds, code);
    const uint32_t id = ds.RecordID();
    ASSERT_EQ(ds.DeleteRecord(), 0);
    FRows.erase(code);
    FIds.erase(id);
  }

  std::mt19937 FGen;
  std::unique_ptr<TTestDataSet> FSets[2];
  std::map<int, Row> FRows;      // by code
  std::map<uint32_t, int> FIds;  // record id -> code
};

TEST(DataSetModel, RandomChangesThroughTwoDatasetsOnAnInMemoryTable) {
  auto db = MemoryDataBase();
  // Both datasets share one connection on an in-memory table.
  ModelRun run(*db, *db, true, 2024);
  for (int step = 0; step < 1500; ++step) {
    run.Step();
    // An ASSERT inside ModelRun ends only that method, so the run is stopped here on a fatal
    // failure.
    if (HasFatalFailure()) return;
    // Check runs after steps 49, 99, …, every 50 steps.
    if (step % 50 == 49) {
      run.Check();
      if (HasFatalFailure()) return;
    }
  }
  run.Check();
}

// The same on a table in a database file, the two datasets on two connections, as two
// users of the file would have them.
TEST(DataSetModel, RandomChangesThroughTwoConnectionsOnADiskTable) {
  conn_test::ScratchDir dir;
  const std::string path = dir / "model.vor";
  {
    TVorDataBase creator;
    creator.SetDataBaseName(path);
    creator.CreateDatabase();
  }
  TVorDataBase first, second;
  for (TVorDataBase* db : {&first, &second}) {
    db->SetDataBaseName(path);
    db->SetLockRetryMaximum(5);
    db->SetLockRetryInterval(5);
    db->Open();
  }
  // `false` makes the table a disk table, and the two datasets are on separate connections.
  ModelRun run(first, second, false, 77);
  for (int step = 0; step < 600; ++step) {
    run.Step();
    if (HasFatalFailure()) return;
    if (step % 50 == 49) {
      run.Check();
      if (HasFatalFailure()) return;
    }
  }
  run.Check();
}

}  // namespace
