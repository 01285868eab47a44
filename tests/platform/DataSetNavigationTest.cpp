/*
 * Checks cursor movement of the in-memory dataset against TCursorModel, a plain list-and-index
 * model of what Bof, Eof, the current record and RecNo should be after each move. RandomWalk
 * drives the dataset and the model with the same seeded random moves, and ExpectAt compares them
 * after every step, including the window a TRecordingLink sees through a TDataSource. The fixed
 * tests then cover a ring smaller than the table, how many records Open and Last read, empty
 * datasets, Refresh after outside changes, and the order of scroll, open and close events.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "DataSetTestSupport.h"

namespace {

// What a cursor over a list of visible records should report after each move.
struct TCursorModel {
  // N values of the records that pass the filter, in stored order.
  std::vector<int64_t> Visible;
  // Zero-based index into Visible.
  int Position = 0;
  bool Bof = true;
  bool Eof = false;

  int Count() const { return static_cast<int>(Visible.size()); }
  // Eof is set on First only when there is no record to stand on.
  void First() {
    Position = 0;
    Bof = true;
    Eof = Visible.empty();
  }
  // On an empty list Position stays 0 and both flags end up set.
  void Last() {
    Position = std::max(Count() - 1, 0);
    Eof = true;
    Bof = Visible.empty();
  }
  // Returns the distance actually travelled; zero, or a move past an end already flagged, does
  // nothing. Count() - 1 is -1 only on an empty list, where First or Last has set both flags, so
  // the early return keeps std::clamp from a high bound below the low one. Example: five records,
  // Position 3, distance 4: target 7, clamped 4, Eof set, returns 1.
  int MoveBy(int distance) {
    if ((distance > 0 && Eof) || (distance < 0 && Bof) || distance == 0) return 0;
    // Any real move clears both flags before the clamp decides whether an end was hit.
    Bof = Eof = false;
    const int target = Position + distance;
    const int clamped = std::clamp(target, 0, Count() - 1);
    if (target > clamped) Eof = true;
    if (target < clamped) Bof = true;
    const int moved = clamped - Position;
    Position = clamped;
    return moved;
  }
};

// Asserts that the dataset matches the model after one step; ASSERT stops at the first mismatch
// and SCOPED_TRACE names the step.
void ExpectAt(TMemoryDataSet& ds, TRecordingLink& link, const TCursorModel& model, int linkSize,
              const std::string& step) {
  SCOPED_TRACE(step);
  ASSERT_EQ(ds.Bof(), model.Bof);
  ASSERT_EQ(ds.Eof(), model.Eof);
  if (model.Visible.empty()) {
    ASSERT_TRUE(ds.IsEmpty());
    return;
  }
  ASSERT_EQ(CurrentN(ds), model.Visible[model.Position]);
  // RecNo is one-based, the model's Position zero-based.
  ASSERT_EQ(ds.RecNo(), model.Position + 1);
  // The ring stays full and the link's window is a run of consecutive records that holds
  // the active one at ActiveRecord.
  const std::vector<int64_t> window = link.Window();
  ASSERT_EQ(static_cast<int>(window.size()), std::min(linkSize, model.Count()));
  ASSERT_EQ(ds.BufferedRecordCount(), std::min(ds.BufferCount(), model.Count()));
  // Index in Visible of the link's first row: the active record's position less its slot in the
  // window; it must not be negative.
  const int first = model.Position - link.ActiveRecord();
  ASSERT_GE(first, 0);
  for (size_t i = 0; i < window.size(); ++i)
    ASSERT_EQ(window[i], model.Visible[static_cast<size_t>(first) + i]);
}

// Random moves against the model, with the ring both smaller and larger than the records,
// changing size on the way, with and without a filter.
void RandomWalk(int records, bool filtered, unsigned seed) {
  auto ds = MakeNumbers(records);
  TDataSource source;
  source.SetDataSet(ds.get());
  TRecordingLink link;
  link.SetDataSource(&source);
  int linkSize = 4;
  link.SetBufferCount(linkSize);
  TCursorModel model;
  // The model lists exactly the N values the filter below accepts, dropping multiples of 3.
  for (int n = 1; n <= records; ++n)
    if (!filtered || n % 3 != 0) model.Visible.push_back(n);
  if (filtered) {
    ds->SetOnFilterRecord([](TDataSet& d, bool& accept) { accept = CurrentN(d) % 3 != 0; });
    ds->SetFiltered(true);
  }
  ds->Open();
  model.First();
  ExpectAt(*ds, link, model, linkSize, "open");

  // A fixed seed makes each run replay the same 400 steps.
  std::mt19937 random(seed);
  for (int step = 0; step < 400; ++step) {
    // Ops 4 and 5 both choose MoveBy, so it comes up twice as often; op 6 sets RecNo only when
    // there is a record, otherwise it falls through to resizing the link, as op 7 always does.
    const int op = static_cast<int>(random() % 8);
    std::string name;
    if (op == 0) {
      ds->First();
      model.First();
      name = "First";
    } else if (op == 1) {
      ds->Last();
      model.Last();
      name = "Last";
    } else if (op == 2) {
      ds->Next();
      model.MoveBy(1);
      name = "Next";
    } else if (op == 3) {
      ds->Prior();
      model.MoveBy(-1);
      name = "Prior";
    } else if (op == 4 || op == 5) {
      // Distance ranges from -7 to 7, and the reported distance must match the model's, not only
      // the final position.
      const int distance = static_cast<int>(random() % 15) - 7;
      ASSERT_EQ(ds->MoveBy(distance), model.MoveBy(distance)) << "MoveBy " << distance;
      name = "MoveBy " + std::to_string(distance);
    } else if (op == 6 && model.Count() > 0) {
      const int target = static_cast<int>(random() % model.Count());
      ds->SetRecNo(target + 1);
      model.Position = target;
      // Setting RecNo lands on a record, so both flags clear in the model.
      model.Bof = model.Eof = false;
      name = "RecNo " + std::to_string(target + 1);
    } else {
      // A new link size of 1 to 6 falls both below and above the smaller record counts.
      linkSize = 1 + static_cast<int>(random() % 6);
      link.SetBufferCount(linkSize);
      name = "BufferCount " + std::to_string(linkSize);
    }
    ExpectAt(*ds, link, model, linkSize, "step " + std::to_string(step) + ": " + name);
  }
}

}  // namespace

TEST(DataSetNavigationTest, RandomMovesMatchAModel) {
  // Counts sit around the starting link size of 4 as well as at 0, 1 and far above it; the seed
  // records * 2 + filtered gives each combination its own sequence.
  for (int records : {0, 1, 3, 4, 5, 17, 40}) {
    for (bool filtered : {false, true}) {
      SCOPED_TRACE(std::to_string(records) + (filtered ? " filtered" : ""));
      RandomWalk(records, filtered, static_cast<unsigned>(records * 2 + filtered));
    }
  }
}

TEST(DataSetNavigationTest, WalksThroughARingSmallerThanTheTableBothWays) {
  auto ds = MakeNumbers(12);
  TDataSource source;
  source.SetDataSet(ds.get());
  TRecordingLink link;
  link.SetDataSource(&source);
  link.SetBufferCount(3);
  ds->Open();
  std::vector<int64_t> forward;
  // The forward walk ends only when Next cannot move past the last record and sets Eof.
  while (!ds->Eof()) {
    forward.push_back(CurrentN(*ds));
    ds->Next();
  }
  std::vector<int64_t> backward;
  ds->Last();
  while (!ds->Bof()) {
    backward.push_back(CurrentN(*ds));
    ds->Prior();
  }
  std::vector<int64_t> expected(12);
  for (int i = 0; i < 12; ++i) expected[static_cast<size_t>(i)] = i + 1;
  EXPECT_EQ(forward, expected);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(backward, expected);
  // Walking the whole table leaves the ring at the three records the link asked for.
  EXPECT_EQ(ds->BufferCount(), 3);
}

TEST(DataSetNavigationTest, OpeningReadsOnlyWhatTheRingHolds) {
  auto ds = MakeNumbers(1000);
  TDataSource source;
  source.SetDataSet(ds.get());
  TRecordingLink link;
  link.SetDataSource(&source);
  link.SetBufferCount(10);
  ds->Open();
  // Opening reads just the ten records the ring holds, not all 1000.
  EXPECT_EQ(ds->GetRecordCalls, 10);
  ds->Last();
  EXPECT_EQ(CurrentN(*ds), 1000);
  // Last reaches record 1000 without reading the records in between; the bound allows the ten
  // reads from Open plus eleven more.
  EXPECT_LE(ds->GetRecordCalls, 21);
}

TEST(DataSetNavigationTest, EmptyDatasetIsAtBothEnds) {
  auto ds = MakeNumbers(0);
  ds->Open();
  EXPECT_TRUE(ds->Bof());
  EXPECT_TRUE(ds->Eof());
  EXPECT_TRUE(ds->IsEmpty());
  // MoveBy on an empty dataset reports no distance.
  EXPECT_EQ(ds->MoveBy(5), 0);
  ds->Last();
  EXPECT_TRUE(ds->Bof() && ds->Eof());
  // With no current record the field reads as null.
  EXPECT_TRUE(ds->FieldByName("N")->IsNull());
  EXPECT_EQ(ds->RecordCount(), 0);
}

TEST(DataSetNavigationTest, RefreshShowsChangesMadeBehindTheDatasetsBack) {
  auto ds = MakeNumbers(5);
  ds->Open();
  ds->MoveBy(2);
  ASSERT_EQ(CurrentN(*ds), 3);
  // Someone else deletes the current record and adds one at the end.
  ds->Rows().erase(ds->Rows().begin() + 2);
  ds->AddRow({6, "r6", 9.0});
  ds->Refresh();
  // Refresh re-reads the rows and settles on the record now at that index, 4.
  EXPECT_EQ(CurrentN(*ds), 4);
  ds->Last();
  EXPECT_EQ(CurrentN(*ds), 6);
  // Five rows: 1, 2, 4, 5 and the added 6.
  EXPECT_EQ(ds->RecordCount(), 5);
}

TEST(DataSetNavigationTest, ScrollEventsRunAroundEveryMove) {
  auto ds = MakeNumbers(3);
  std::vector<std::string> events;
  ds->BeforeScroll = [&](TDataSet& d) {
    events.push_back("before " + d.FieldByName("N")->AsString());
  };
  ds->AfterScroll = [&](TDataSet& d) {
    events.push_back("after " + d.FieldByName("N")->AsString());
  };
  ds->AfterOpen = [&](TDataSet&) { events.push_back("open"); };
  ds->Open();
  ds->Next();
  ds->Last();
  // Open raises AfterScroll but no BeforeScroll; each later move raises both, showing the N of the
  // record left and then the one reached.
  EXPECT_EQ(events, (std::vector<std::string>{"open", "after 1", "before 1", "after 2", "before 2",
                                              "after 3"}));
}

TEST(DataSetNavigationTest, OpenAndCloseEventsAndAnOpenThatIsRefused) {
  std::vector<std::string> events;  // outlives the dataset, which closes when destroyed
  auto ds = MakeNumbers(3);
  const auto note = [&](const char* what) {
    return [&events, what](TDataSet& d) {
      events.push_back(std::string(what) + (d.Active() ? " active" : " inactive"));
    };
  };
  ds->BeforeOpen = note("before open");
  ds->AfterOpen = note("after open");
  ds->BeforeClose = note("before close");
  ds->AfterClose = note("after close");
  ds->Open();
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("pending");
  ds->Close();  // the edit goes with the dataset
  EXPECT_EQ(events, (std::vector<std::string>{"before open inactive", "after open active",
                                              "before close active", "after close inactive"}));
  // Close dropped the pending Name, so row 0 still holds r1.
  EXPECT_EQ(ds->StoredText(0, "Name"), "r1");
  EXPECT_EQ(ds->State(), dsInactive);

  // A handler that refuses the open leaves the dataset closed and usable.
  events.clear();
  // Throwing EAbort from BeforeOpen stops Open before the dataset activates; once the handler is
  // cleared a plain Open reads all three rows.
  ds->BeforeOpen = [](TDataSet&) { throw EAbort("refused"); };
  EXPECT_THROW(ds->Open(), EAbort);
  EXPECT_FALSE(ds->Active());
  EXPECT_EQ(ds->State(), dsInactive);
  ds->BeforeOpen = nullptr;
  ds->Open();
  EXPECT_EQ(CurrentN(*ds), 1);
  EXPECT_EQ(ds->RecordCount(), 3);
}
