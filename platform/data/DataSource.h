// Data sources and data links: how controls (a grid's model, an edit box, a detail
// dataset) follow a dataset. A TDataSource names a dataset; each TDataLink attached to the
// source hears the dataset's events through its virtual methods.
//
// A link sees a window of BufferCount records of the dataset's ring (the dataset keeps at
// least as many buffers as its largest link asks for). ActiveRecord is the active record's
// position in the window; setting it temporarily (to read another row of the window) and
// setting it back is allowed in any state. The window follows the active record: it moves
// as little as possible to keep it visible.
#pragma once

#include <functional>
#include <vector>

#include "platform/Object.h"
#include "platform/data/DataSetTypes.h"

class TDataLink;
class TDataSet;
class TField;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  // Raises "Circular datalinks are not allowed" for a dataset whose master is this source.
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  // Editing through a control puts the dataset into edit mode (Edit) when set.
  bool AutoEdit = true;
  // The dataset's state, or dsInactive without an enabled dataset.
  TDataSetState State() const;
  // Puts a browsing dataset into edit mode when AutoEdit is set.
  void Edit();
  // Whether following masters from the dataset leads back to it.
  bool IsLinkedTo(TDataSet* dataSet) const;

  std::function<void(TDataSource&)> OnStateChange;
  // field: the changed field, or nullptr when the record as a whole changed.
  std::function<void(TDataSource&, TField* field)> OnDataChange;
  std::function<void(TDataSource&)> OnUpdateData;

  int LinkCount() const { return static_cast<int>(FLinks.size()); }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDataLink;
  friend class TDataSet;

  void DataEvent(TDataEvent event, const void* info);
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  void NotifyLinks(TDataEvent event, const void* info);

  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  TDataSetState FState = dsInactive;
  std::vector<TDataLink*> FLinks;
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  // An enabled source on an open dataset.
  bool Active() const { return FActive; }
  // The dataset is in edit or insert mode and the link is not read-only.
  bool Editing() const { return FEditing; }
  bool ReadOnly = false;

  int BufferCount() const { return FBufferCount; }
  void SetBufferCount(int count);
  // Records in the window.
  int RecordCount() const;
  int ActiveRecord() const;
  void SetActiveRecord(int index);
  // Asks the source to put the dataset into edit mode; whether it is editing afterwards.
  bool Edit();
  // Makes the link write its pending edit into its fields (UpdateData).
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  // The records were read again; the base calls RecordChanged(nullptr).
  virtual void DataSetChanged();
  // The window moved by distance records; the base calls DataSetChanged.
  virtual void DataSetScrolled(int distance);
  virtual void LayoutChanged();
  // field: the changed field, or nullptr for the whole active record.
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}
  virtual void FocusControl(TField* /*field*/) {}

 private:
  friend class TDataSource;

  void DataEvent(TDataEvent event, const void* info);
  void UpdateState();
  // Keeps the active record inside the window.
  void UpdateRange();

  TDataSource* FDataSource = nullptr;
  int FBufferCount = 1;
  int FFirstRecord = 0;
  bool FActive = false;
  bool FEditing = false;
  bool FUpdating = false;
};
