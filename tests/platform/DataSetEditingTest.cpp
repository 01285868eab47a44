/*
 * Exercises the editing side of the in-memory dataset: moves among the inactive, browse, edit,
 * insert and set-key states, refusals in the wrong state, posting and cancelling, where inserted
 * and appended rows land, deletion, event order, required fields, post-error handling, one-call
 * record inserts and key searches. Each test builds its own dataset, mostly with MakeNumbers,
 * whose rows hold N = 1..n and Name "r<N>" as the expectations show, so no test depends on
 * another. Results are read both through the current record's fields and through StoredText and
 * Rows, which show what was committed apart from any pending edit.
 */
#include <gtest/gtest.h>

#include "DataSetTestSupport.h"
#include "platform/data/DbConsts.h"
#include "platform/data/NumericFields.h"
#include "platform/data/StringField.h"

using namespace dbconsts;

namespace {

// Reads column N of every stored row in order, giving the committed order whatever the cursor
// position or pending edit; std::stoll throws on text without a number, so each row must hold a
// value in N.
std::vector<int64_t> StoredNumbers(TMemoryDataSet& ds) {
  std::vector<int64_t> numbers;
  for (int i = 0; i < static_cast<int>(ds.Rows().size()); ++i)
    numbers.push_back(std::stoll(ds.StoredText(i, "N")));
  return numbers;
}

}  // namespace

// The insert made while on the first record lands before it, which is why 10 leads the final
// stored order, and the edit dropped by Close leaves 1, 2, 3 as they were.
TEST(DataSetEditingTest, StatesFollowTheOperations) {
  auto ds = MakeNumbers(3);
  EXPECT_EQ(ds->State(), dsInactive);
  ds->Open();
  EXPECT_EQ(ds->State(), dsBrowse);
  ds->Edit();
  EXPECT_EQ(ds->State(), dsEdit);
  ds->Edit();  // already editing: nothing happens
  EXPECT_EQ(ds->EditCalls, 1);
  ds->Cancel();
  EXPECT_EQ(ds->State(), dsBrowse);
  ds->Insert();
  EXPECT_EQ(ds->State(), dsInsert);
  ds->FieldByName("N")->SetAsInteger(10);
  ds->Post();
  EXPECT_EQ(ds->State(), dsBrowse);
  // SetKey is accepted from browse, and Cancel returns from it to browse just as it does from
  // edit.
  ds->SetKey();
  EXPECT_EQ(ds->State(), dsSetKey);
  ds->Cancel();
  EXPECT_EQ(ds->State(), dsBrowse);
  ds->Edit();
  ds->Close();  // a pending edit is dropped
  EXPECT_EQ(ds->State(), dsInactive);
  EXPECT_EQ(StoredNumbers(*ds), (std::vector<int64_t>{10, 1, 2, 3}));
}

// Each case names an operation, whether to open the dataset first, whether to mark it read-only,
// and the exact EDatabaseError message expected; the shared check is that a refused operation
// leaves State as it was.
TEST(DataSetEditingTest, OperationsInTheWrongStateAreRefused) {
  struct TCase {
    const char* Name;
    bool Open;
    bool ReadOnly;
    std::function<void(TMemoryDataSet&)> Action;
    std::string Error;
  };
  const std::vector<TCase> cases = {
      {"First on a closed dataset", false, false, [](TMemoryDataSet& d) { d.First(); },
       SDataSetClosed},
      {"Insert on a closed dataset", false, false, [](TMemoryDataSet& d) { d.Insert(); },
       SDataSetClosed},
      {"Edit on a closed dataset", false, false, [](TMemoryDataSet& d) { d.Edit(); },
       SDataSetClosed},
      {"Post while browsing", true, false, [](TMemoryDataSet& d) { d.Post(); }, SNotEditing},
      {"Writing a field while browsing", true, false,
       [](TMemoryDataSet& d) { d.FieldByName("N")->SetAsInteger(1); }, SNotEditing},
      {"Clearing a field while browsing", true, false,
       [](TMemoryDataSet& d) { d.FieldByName("Name")->Clear(); }, SNotEditing},
      {"Edit on a read-only dataset", true, true, [](TMemoryDataSet& d) { d.Edit(); },
       SDataSetReadOnly},
      {"Append on a read-only dataset", true, true, [](TMemoryDataSet& d) { d.Append(); },
       SDataSetReadOnly},
      {"Renaming a field while open", true, false,
       [](TMemoryDataSet& d) { d.FieldByName("N")->SetFieldName("M"); }, SDataSetOpen},
      {"Adding a field while open", true, false,
       [](TMemoryDataSet& d) { d.Fields().Add(std::make_unique<TIntegerField>("X")); },
       SDataSetOpen},
      {"Unknown field", true, false, [](TMemoryDataSet& d) { d.FieldByName("Nope"); },
       "Field 'Nope' not found"},
      {"A bookmark of another size", true, false,
       [](TMemoryDataSet& d) {
         // A bookmark whose size differs from those the dataset hands out is refused as not found.
         d.GotoBookmark(TBookmark{1, 2});
       },
       SRecordNotFound},
  };
  // A fresh dataset per case keeps one case's effects out of the next; SCOPED_TRACE labels any
  // failure with the case name.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto ds = MakeNumbers(3);
    ds->ReadOnly = c.ReadOnly;
    if (c.Open) ds->Open();
    const TDataSetState before = ds->State();
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { c.Action(*ds); }), c.Error);
    EXPECT_EQ(ds->State(), before);
  }
  // Delete needs a current record, so an opened empty dataset refuses it with its own message
  // rather than a state error.
  auto empty = MakeNumbers(0);
  empty->Open();
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { empty->Delete(); }), SDataSetEmpty);
}

// A read-only field blocks writes while editing, but the key buffer entered by SetKey still
// accepts a value for it, so key searches on that field keep working.
TEST(DataSetEditingTest, ReadOnlyFieldsRefuseEditsButNotKeys) {
  auto ds = MakeNumbers(3);
  ds->Open();
  TField* n = ds->FieldByName("N");
  n->ReadOnly = true;
  ds->Edit();
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { n->SetAsInteger(9); }), "Field 'N' cannot be modified");
  ds->Cancel();
  ds->SetKey();
  n->SetAsInteger(2);
  EXPECT_TRUE(ds->GotoKey());
  EXPECT_EQ(CurrentN(*ds), 2);
}

// Cancel restores both the field and the stored row; Post commits the value to row index 2, the
// third record reached by MoveBy(2), and clears Modified.
TEST(DataSetEditingTest, EditPostAndCancel) {
  auto ds = MakeNumbers(5);
  ds->Open();
  ds->MoveBy(2);
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("changed");
  EXPECT_TRUE(ds->Modified());
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "r3");
  EXPECT_EQ(ds->StoredText(2, "Name"), "r3");

  ds->Edit();
  ds->FieldByName("Name")->SetAsString("changed");
  ds->Post();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "changed");
  EXPECT_EQ(CurrentN(*ds), 3);
  EXPECT_EQ(ds->StoredText(2, "Name"), "changed");
  EXPECT_FALSE(ds->Modified());
}

// Scrolling away from a pending edit or insert decides by Modified: a changed record is posted, so
// PostCalls reaches 1, an unchanged edit is cancelled and an untouched insert is discarded, so the
// row count stays at 5.
TEST(DataSetEditingTest, MovingOnPostsChangesAndCancelsUntouchedRecords) {
  auto ds = MakeNumbers(5);
  ds->Open();
  ds->Edit();
  ds->FieldByName("Price")->SetAsFloat(100);
  ds->Next();  // posts
  EXPECT_EQ(ds->PostCalls, 1);
  EXPECT_EQ(CurrentN(*ds), 2);
  ds->Edit();
  ds->Next();  // nothing changed: cancelled, not posted
  EXPECT_EQ(ds->PostCalls, 1);
  ds->Insert();
  ds->Next();  // an untouched new record is dropped
  EXPECT_EQ(ds->PostCalls, 1);
  EXPECT_EQ(ds->Rows().size(), 5u);
  ds->First();
  EXPECT_DOUBLE_EQ(ds->FieldByName("Price")->AsFloat(), 100);
}

// A three-record link keeps the ring smaller than the six rows, so the insert happens with records
// buffered on both sides of the current one.
TEST(DataSetEditingTest, InsertGoesBeforeTheCurrentRecordAppendAtTheEnd) {
  auto ds = MakeNumbers(6);
  TDataSource source;
  source.SetDataSet(ds.get());
  TRecordingLink link;
  link.SetDataSource(&source);
  link.SetBufferCount(3);
  ds->Open();
  ds->MoveBy(4);  // N = 5, the ring full around it
  ds->Insert();
  // The new record starts with every field null until written.
  EXPECT_TRUE(ds->FieldByName("N")->IsNull());
  ds->FieldByName("N")->SetAsInteger(45);
  ds->Post();
  EXPECT_EQ(CurrentN(*ds), 45);
  // Insert puts the row at the current record's index, so 45 precedes 5.
  EXPECT_EQ(StoredNumbers(*ds), (std::vector<int64_t>{1, 2, 3, 4, 45, 5, 6}));
  ds->Next();
  EXPECT_EQ(CurrentN(*ds), 5);
  ds->Prior();
  // Two Priors from 5 pass 45 and land on 4, so the buffered order matches the stored order.
  ds->Prior();
  EXPECT_EQ(CurrentN(*ds), 4);

  ds->First();
  // Append ignores the cursor: although the first record is current, the new row goes to the end.
  ds->Append();
  ds->FieldByName("N")->SetAsInteger(99);
  ds->Post();
  EXPECT_EQ(CurrentN(*ds), 99);
  EXPECT_EQ(StoredNumbers(*ds).back(), 99);
  ds->Next();
  // Next on the last record sets Eof and stays there, so one Prior reaches 6.
  EXPECT_TRUE(ds->Eof());
  ds->Prior();
  EXPECT_EQ(CurrentN(*ds), 6);

  // Cancelling an insert returns to the record it was made on.
  ds->MoveBy(-3);
  // Stored order is now 1, 2, 3, 4, 45, 5, 6, 99; MoveBy(-3) from 6 passes 5 and 45 and lands on
  // 4.
  const int64_t before = CurrentN(*ds);
  ds->Insert();
  ds->FieldByName("N")->SetAsInteger(7);
  ds->Cancel();
  EXPECT_EQ(CurrentN(*ds), before);
  // Eight rows: the original six, 45 and 99; the cancelled insert of 7 added none.
  EXPECT_EQ(ds->Rows().size(), 8u);
}

TEST(DataSetEditingTest, InsertIntoAnEmptyDataset) {
  auto ds = MakeNumbers(0);
  ds->Open();
  ds->Insert();
  ds->FieldByName("N")->SetAsInteger(1);
  ds->Post();
  ds->Append();
  ds->FieldByName("N")->SetAsInteger(2);
  ds->Post();
  EXPECT_EQ(StoredNumbers(*ds), (std::vector<int64_t>{1, 2}));
  ds->First();
  EXPECT_EQ(CurrentN(*ds), 1);
  ds->Edit();  // on an empty dataset Edit would insert; here it edits
  EXPECT_EQ(ds->State(), dsEdit);
}

// From record 2 the first Delete lands on 3, the next record; deleting 3, now last, falls back to
// the previous one, 1; the last Delete empties the table and sets both Bof and Eof.
TEST(DataSetEditingTest, DeleteMovesToTheNextRecordOrThePreviousAtTheEnd) {
  auto ds = MakeNumbers(3);
  ds->Open();
  ds->Next();
  ds->Delete();
  EXPECT_EQ(CurrentN(*ds), 3);
  ds->Delete();
  EXPECT_EQ(CurrentN(*ds), 1);
  ds->Delete();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Bof() && ds->Eof());
  // Edit on an empty dataset inserts.
  ds->Edit();
  EXPECT_EQ(ds->State(), dsInsert);
  ds->Delete();  // deleting a new record cancels it
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_TRUE(ds->Rows().empty());
}

TEST(DataSetEditingTest, EventsComeInTheirOrder) {
  auto ds = MakeNumbers(2);
  std::vector<std::string> events;
  // record builds a handler that appends a fixed name; events is captured by reference, so it must
  // outlive every handler call, which holds within this test.
  auto record = [&](const char* name) {
    return [&events, name](TDataSet&) { events.push_back(name); };
  };
  ds->BeforeInsert = record("BeforeInsert");
  ds->AfterInsert = record("AfterInsert");
  ds->OnNewRecord = record("OnNewRecord");
  ds->BeforePost = record("BeforePost");
  ds->AfterPost = record("AfterPost");
  ds->BeforeEdit = record("BeforeEdit");
  ds->AfterEdit = record("AfterEdit");
  ds->BeforeCancel = record("BeforeCancel");
  ds->AfterCancel = record("AfterCancel");
  ds->BeforeDelete = record("BeforeDelete");
  ds->AfterDelete = record("AfterDelete");
  ds->BeforeScroll = record("BeforeScroll");
  ds->AfterScroll = record("AfterScroll");
  ds->Open();
  // Events raised by Open are discarded so only the editing calls are compared.
  events.clear();
  ds->Insert();
  ds->Post();
  ds->Edit();
  ds->Cancel();
  ds->Delete();
  // Insert scrolls, so BeforeScroll and AfterScroll wrap OnNewRecord and AfterInsert; Post, Edit
  // and the Cancel of an edit raise no scroll events, while Delete does because the cursor lands
  // on another record.
  EXPECT_EQ(events,
            (std::vector<std::string>{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                                      "AfterScroll", "BeforePost", "AfterPost", "BeforeEdit",
                                      "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeDelete",
                                      "BeforeScroll", "AfterDelete", "AfterScroll"}));
}

// Values set in OnNewRecord act as defaults: they are visible but do not mark the record modified.
TEST(DataSetEditingTest, OnNewRecordValuesAreDefaultsNotChanges) {
  auto ds = MakeNumbers(1);
  ds->OnNewRecord = [](TDataSet& d) { d.FieldByName("Price")->SetAsFloat(1); };
  ds->Open();
  ds->Append();
  EXPECT_DOUBLE_EQ(ds->FieldByName("Price")->AsFloat(), 1);
  EXPECT_FALSE(ds->Modified());
  ds->FieldByName("N")->SetAsInteger(2);
  ds->Post();
  // The appended row goes after the single existing row, at index 1.
  EXPECT_EQ(ds->StoredText(1, "N"), "2");
}

TEST(DataSetEditingTest, RequiredFieldsMustHaveAValueBeforePosting) {
  auto ds = std::make_unique<TMemoryDataSet>();
  ds->AddColumn("N", ftInteger, 0, true);
  ds->AddColumn("Name", ftString, 10, true);
  ds->Open();
  ds->FieldByName("Name")->ReadOnly = true;  // read-only fields are not asked for
  ds->Insert();
  // A failed Post leaves the record in insert mode and writes nothing, so the caller can fill the
  // field and post again.
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { ds->Post(); }), "Field 'N' must have a value");
  EXPECT_EQ(ds->State(), dsInsert);
  EXPECT_TRUE(ds->Rows().empty());
  ds->FieldByName("N")->SetAsInteger(5);
  ds->Post();
  EXPECT_EQ(ds->Rows().size(), 1u);
  ds->Edit();
  ds->FieldByName("N")->Clear();
  // Scrolling posts the pending edit, so the required-field error comes from Next, and row 0 keeps
  // its committed 5.
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { ds->Next(); }), "Field 'N' must have a value");
  EXPECT_EQ(ds->StoredText(0, "N"), "5");
}

// PostFailure throws while failures counts down; OnPostError then takes the next queued action,
// and actions.at(0) throws std::out_of_range if the handler runs more often than actions were
// queued.
TEST(DataSetEditingTest, PostErrorsCanBeRetriedAbortedOrPassedOn) {
  auto ds = MakeNumbers(2);
  ds->Open();
  int failures = 0;
  ds->PostFailure = [&] {
    // Post-decrement: with failures = 2 the first two calls throw and the third, seeing 0, lets
    // the post through.
    if (failures-- > 0) throw EDatabaseError("disk full");
  };
  std::vector<TDataAction> actions;
  ds->OnPostError = [&](TDataSet&, EDatabaseError& e, TDataAction& action) {
    EXPECT_EQ(e.Message(), "disk full");
    action = actions.at(0);
    actions.erase(actions.begin());
  };

  failures = 2;
  // Two retries cover the two failures, so the third attempt stores x.
  actions = {daRetry, daRetry};
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("x");
  ds->Post();
  EXPECT_EQ(ds->StoredText(0, "Name"), "x");

  failures = 1;
  actions = {daFail};
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("y");
  // daFail hands the original error to the caller and keeps the edit open.
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { ds->Post(); }), "disk full");
  EXPECT_EQ(ds->State(), dsEdit);

  failures = 1;
  actions = {daAbort};
  // daAbort turns the failure into EAbort, still in edit mode; failures is now 0, so the next Post
  // stores y.
  EXPECT_THROW(ds->Post(), EAbort);
  EXPECT_EQ(ds->State(), dsEdit);
  ds->Post();
  EXPECT_EQ(ds->StoredText(0, "Name"), "y");
}

TEST(DataSetEditingTest, InsertRecordAndAppendRecordStoreAtOnce) {
  auto ds = MakeNumbers(3);
  ds->Open();
  ds->Next();
  // InsertRecord fills fields in order from the values, posts at once and places the row before
  // the current record 2.
  ds->InsertRecord({20, "twenty"});
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(CurrentN(*ds), 20);
  // Variant::Null() leaves Name null while the third value fills Price.
  ds->AppendRecord({30, Variant::Null(), 4.5});
  EXPECT_EQ(CurrentN(*ds), 30);
  EXPECT_TRUE(ds->FieldByName("Name")->IsNull());
  EXPECT_EQ(StoredNumbers(*ds), (std::vector<int64_t>{1, 20, 2, 3, 30}));
  // A value that does not fit stores nothing.
  EXPECT_NE(ErrorOf<EDatabaseError>([&] { ds->AppendRecord({"forty"}); }), "");
  // The failed append added no row and left the cursor on 30.
  EXPECT_EQ(ds->Rows().size(), 5u);
  EXPECT_EQ(CurrentN(*ds), 30);
}

TEST(DataSetEditingTest, KeyBuffersFindRecords) {
  auto ds = MakeNumbers(5);
  // Removing the row with N = 3 before Open gives the key search a missing value to look for.
  ds->Rows().erase(ds->Rows().begin() + 2);  // no N = 3
  ds->Open();
  ds->SetKey();
  ds->FieldByName("N")->SetAsInteger(4);
  EXPECT_TRUE(ds->GotoKey());
  EXPECT_EQ(CurrentN(*ds), 4);
  ds->SetKey();
  ds->FieldByName("N")->SetAsInteger(3);
  EXPECT_FALSE(ds->GotoKey());
  EXPECT_EQ(CurrentN(*ds), 4);  // stays
  // With 3 still in the key buffer, GotoNearest settles on 4, the next greater value present.
  ds->GotoNearest();
  EXPECT_EQ(CurrentN(*ds), 4);
  // EditKey keeps the key; Cancel forgets what was typed since.
  ds->EditKey();
  EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 3);
  ds->FieldByName("N")->SetAsInteger(1);
  ds->Cancel();
  ds->EditKey();
  EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 3);
  ds->FieldByName("N")->SetAsInteger(1);
  // Post from key mode keeps the 1 typed after EditKey, so GotoKey now finds the first record.
  ds->Post();
  EXPECT_TRUE(ds->GotoKey());
  EXPECT_EQ(CurrentN(*ds), 1);
}
