/*
 * Exercises how a dataset's moves, edits and state changes reach links through a TDataSource, with
 * TRecordingLink keeping each notification as a string in Events. It also covers master-detail
 * filtering through TMasterDataLink, refusing a circular link, tearing down sources, links and
 * datasets in any order, and TCustomConnection's connect and disconnect order and client list.
 */
#include <gtest/gtest.h>

#include "DataSetTestSupport.h"
#include "platform/data/CustomConnection.h"
#include "platform/data/DbConsts.h"
#include "platform/data/MasterDataLink.h"

using namespace dbconsts;

namespace {

using TEvents = std::vector<std::string>;

// A moved-from vector is valid but unspecified, so clear() makes sure the next step starts from an
// empty log.
TEvents Take(TRecordingLink& link) {
  TEvents events = std::move(link.Events);
  link.Events.clear();
  return events;
}

// A detail dataset that shows the rows whose "Master" equals the master's current "N".
class TDetailDataSet : public TMemoryDataSet {
 public:
  // The filter compares each row with the first master field. With no master fields set, no row
  // passes. On a master change the detail goes to First, so it lands on the first row that passes.
  explicit TDetailDataSet(TDataSource* master) : FMasterLink(this) {
    AddColumn("Master", ftInteger);
    AddColumn("Item", ftString, 10);
    FMasterLink.SetDataSource(master);
    FMasterLink.OnMasterChange = [this](TMasterDataLink&) {
      ++MasterChanges;
      First();
    };
    FMasterLink.OnMasterDisable = [this](TMasterDataLink&) { ++MasterDisables; };
    SetOnFilterRecord([this](TDataSet& d, bool& accept) {
      const auto& fields = FMasterLink.Fields();
      accept = !fields.empty() && d.FieldByName("Master")->AsInteger() == fields[0]->AsInteger();
    });
    SetFiltered(true);
  }
  ~TDetailDataSet() override { Close(); }

  void SetMasterFields(const std::string& names) { FMasterLink.SetFieldNames(names); }
  // Reports the master's source as its own, which is what lets masterSource see that it reaches
  // this dataset.
  TDataSource* GetDataSource() override { return FMasterLink.DataSource(); }

  // Leaves the cursor at Eof.
  std::vector<std::string> Items() {
    std::vector<std::string> items;
    First();
    while (!Eof()) {
      items.push_back(FieldByName("Item")->AsString());
      Next();
    }
    return items;
  }

  int MasterChanges = 0;
  int MasterDisables = 0;

 private:
  TMasterDataLink FMasterLink;
};

}  // namespace

TEST(DataLinkTest, LinksFollowMovesChangesAndStates) {
  auto ds = MakeNumbers(10);
  TDataSource source;
  source.SetDataSet(ds.get());
  TRecordingLink link;
  link.SetDataSource(&source);
  // A three-record window: opening fills it with N = 1, 2, 3.
  link.SetBufferCount(3);
  EXPECT_TRUE(Take(link).empty());
  ds->Open();
  EXPECT_EQ(Take(link), TEvents{"active"});
  EXPECT_EQ(link.Window(), (std::vector<int64_t>{1, 2, 3}));

  // Every move first lets the controls check their pending edits.
  ds->Next();
  EXPECT_EQ(Take(link), (TEvents{"check", "scrolled 0"}));
  EXPECT_EQ(link.ActiveRecord(), 1);
  // From window slot 1, two records on is slot 3, one past the window. The window slides by one
  // and the active slot becomes 2.
  ds->MoveBy(2);  // past the window: it moves one record
  EXPECT_EQ(Take(link), (TEvents{"check", "scrolled 1"}));
  EXPECT_EQ(link.Window(), (std::vector<int64_t>{2, 3, 4}));
  EXPECT_EQ(link.ActiveRecord(), 2);
  ds->Last();
  EXPECT_EQ(Take(link), (TEvents{"check", "changed"}));
  EXPECT_EQ(link.Window(), (std::vector<int64_t>{8, 9, 10}));

  ds->Edit();
  EXPECT_EQ(Take(link), (TEvents{"check", "editing", "record"}));
  ds->FieldByName("Name")->SetAsString("x");
  EXPECT_EQ(Take(link), TEvents{"record Name"});
  link.PendingText = "typed";  // a control's edit, written when the record is posted
  // "update" comes first so a link can write its pending edit. That is why "typed" replaces "x".
  ds->Post();
  EXPECT_EQ(Take(link), (TEvents{"update", "check", "browsing", "changed"}));
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "typed");

  ds->Close();
  EXPECT_EQ(Take(link), TEvents{"inactive"});
  EXPECT_EQ(link.RecordCount(), 0);
}

TEST(DataLinkTest, DisabledControlsHearOneChangeAtTheEnd) {
  auto ds = MakeNumbers(10);
  TDataSource source;
  source.SetDataSet(ds.get());
  TRecordingLink link;
  link.SetDataSource(&source);
  ds->Open();
  Take(link);

  // Disabling is counted: two disables need two enables before anything is heard. Then all the
  // moves and edits arrive as one "changed", and the cursor ends on N = 6 (1 + 5).
  ds->DisableControls();
  ds->DisableControls();
  EXPECT_TRUE(ds->ControlsDisabled());
  ds->MoveBy(5);
  ds->Edit();
  ds->FieldByName("Price")->SetAsFloat(1);
  ds->Post();
  ds->EnableControls();
  EXPECT_TRUE(Take(link).empty());
  ds->EnableControls();
  EXPECT_FALSE(ds->ControlsDisabled());
  EXPECT_EQ(Take(link), TEvents{"changed"});
  EXPECT_EQ(CurrentN(*ds), 6);

  // Nothing happened: nothing to hear. Closing is heard at once.
  ds->DisableControls();
  ds->EnableControls();
  EXPECT_TRUE(Take(link).empty());
  ds->DisableControls();
  ds->Close();
  EXPECT_EQ(Take(link), TEvents{"inactive"});
  ds->EnableControls();
  EXPECT_TRUE(Take(link).empty());
}

TEST(DataLinkTest, DataSourceEventsAndEnabling) {
  auto ds = MakeNumbers(3);
  TDataSource source;
  int stateChanges = 0;
  std::vector<std::string> dataChanges;
  source.OnStateChange = [&](TDataSource&) { ++stateChanges; };
  source.OnDataChange = [&](TDataSource&, TField* field) {
    dataChanges.push_back(field != nullptr ? field->FieldName() : "*");
  };
  source.SetDataSet(ds.get());
  TRecordingLink link;
  link.SetDataSource(&source);
  ds->Open();
  EXPECT_EQ(source.State(), dsBrowse);
  ds->Edit();
  ds->FieldByName("N")->SetAsInteger(7);
  ds->Cancel();
  // A null field, logged as "*", stands for the whole record, and a name stands for one field.
  EXPECT_EQ(stateChanges, 3);  // browse, edit, browse
  EXPECT_EQ(dataChanges, (std::vector<std::string>{"*", "N", "*"}));

  // A disabled source reports dsInactive and deactivates its links, though the dataset stays open.
  source.SetEnabled(false);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(source.State(), dsInactive);
  source.SetEnabled(true);
  EXPECT_TRUE(link.Active());

  // AutoEdit lets a control put the dataset into edit mode.
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(ds->State(), dsEdit);
  ds->Cancel();
  source.AutoEdit = false;
  EXPECT_FALSE(link.Edit());
}

// Heap objects let each of the three parts be destroyed first. A destroyed dataset is dropped by
// its source, and a destroyed source is dropped by its link.
TEST(DataLinkTest, EitherSideMayGoFirst) {
  auto source = std::make_unique<TDataSource>();
  auto link = std::make_unique<TRecordingLink>();
  {
    auto ds = MakeNumbers(2);
    source->SetDataSet(ds.get());
    link->SetDataSource(source.get());
    ds->Open();
    ASSERT_TRUE(link->Active());
  }
  EXPECT_EQ(source->DataSet(), nullptr);
  EXPECT_FALSE(link->Active());
  source.reset();
  EXPECT_EQ(link->DataSource(), nullptr);

  auto ds = MakeNumbers(2);
  auto second = std::make_unique<TDataSource>();
  second->SetDataSet(ds.get());
  link->SetDataSource(second.get());
  // A destroyed link leaves its source's list, and a destroyed source leaves its dataset.
  link.reset();
  EXPECT_EQ(second->LinkCount(), 0);
  second.reset();
  ds->Open();  // no source left to tell
}

TEST(DataLinkTest, DetailFollowsItsMaster) {
  auto master = MakeNumbers(3);
  TDataSource masterSource;
  masterSource.SetDataSet(master.get());
  TDetailDataSet detail(&masterSource);
  detail.AddRow({1, "a"});
  detail.AddRow({2, "b"});
  detail.AddRow({1, "c"});
  detail.AddRow({3, "d"});
  // The master field "N" is matched against the detail's "Master": N = 1 shows rows a and c.
  detail.SetMasterFields("N");
  master->Open();
  detail.Open();
  EXPECT_EQ(detail.Items(), (std::vector<std::string>{"a", "c"}));
  master->Next();
  EXPECT_EQ(detail.Items(), (std::vector<std::string>{"b"}));
  master->Last();
  EXPECT_EQ(detail.Items(), (std::vector<std::string>{"d"}));

  // A detail edit pending when the master moves is posted first.
  master->First();
  detail.Edit();
  detail.FieldByName("Item")->SetAsString("z");
  master->Next();
  // Row 0 held "a", so "z" proves the edit was posted before the filter moved on.
  EXPECT_EQ(detail.StoredText(0, "Item"), "z");
  EXPECT_EQ(detail.State(), dsBrowse);

  const int disables = detail.MasterDisables;
  master->Close();
  EXPECT_EQ(detail.MasterDisables, disables + 1);

  // A data source on the detail cannot become the master's own source.
  TDataSource detailSource;
  // The detail's source is masterSource, so feeding it the detail would close a loop. The refusal
  // leaves the old dataset in place.
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { masterSource.SetDataSet(&detail); }), SCircularDataLink);
  EXPECT_EQ(masterSource.DataSet(), master.get());
  detailSource.SetDataSet(&detail);
  EXPECT_TRUE(masterSource.IsLinkedTo(&detail));
  EXPECT_FALSE(detailSource.IsLinkedTo(master.get()));
}

namespace {

class TTestConnection : public TCustomConnection {
 public:
  // Log must be set before connecting, since both overrides write to it.
  ~TTestConnection() override { Close(); }
  std::vector<std::string>* Log = nullptr;

 protected:
  void DoConnect() override {
    Log->push_back("DoConnect");
    FConnected = true;
  }
  void DoDisconnect() override {
    Log->push_back("DoDisconnect");
    FConnected = false;
  }
  bool GetConnected() const override { return FConnected; }

 private:
  bool FConnected = false;
};

class TClientDataSet : public TMemoryDataSet {
 public:
  TComponent* Removed = nullptr;

 protected:
  // Records who sent an opRemove notice, so the test can see the dying connection tell its
  // clients.
  void Notification(TComponent* component, TOperation operation) override {
    if (operation == opRemove) Removed = component;
  }
};

}  // namespace

TEST(CustomConnectionTest, ConnectingRunsTheEventsInOrder) {
  std::vector<std::string> log;
  auto connection = std::make_unique<TTestConnection>();
  connection->Log = &log;
  auto note = [&](const char* text) {
    return [&log, text](TCustomConnection&) { log.push_back(text); };
  };
  connection->BeforeConnect = note("BeforeConnect");
  connection->AfterConnect = note("AfterConnect");
  connection->BeforeDisconnect = note("BeforeDisconnect");
  connection->AfterDisconnect = note("AfterDisconnect");
  TClientDataSet dataSet;
  connection->RegisterClient(&dataSet, [&](TObject&, bool connecting) {
    log.push_back(connecting ? "client connecting" : "client disconnecting");
  });
  EXPECT_EQ(connection->DataSetCount(), 1);
  EXPECT_EQ(connection->DataSets(0), &dataSet);

  // Clients hear "connecting" after DoConnect, but "disconnecting" before DoDisconnect. Open on a
  // live connection does nothing.
  connection->SetConnected(true);
  connection->Open();  // already connected: nothing
  connection->Close();
  EXPECT_EQ(log,
            (std::vector<std::string>{"BeforeConnect", "DoConnect", "client connecting",
                                      "AfterConnect", "BeforeDisconnect", "client disconnecting",
                                      "DoDisconnect", "AfterDisconnect"}));

  // A client that goes leaves the lists; a connection that goes tells its clients.
  {
    TClientDataSet shortLived;
    connection->RegisterClient(&shortLived);
    EXPECT_EQ(connection->DataSetCount(), 2);
  }
  EXPECT_EQ(connection->DataSetCount(), 1);
  // Taken before reset, since the pointer is only compared afterwards.
  TComponent* gone = connection.get();
  connection.reset();
  EXPECT_EQ(dataSet.Removed, gone);
}
