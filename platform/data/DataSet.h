// The abstract dataset: a cursor over records, seen through a ring of record buffers, with
// field objects, states, editing, bookmarks, events and data links. A concrete dataset
// (a table, a query result, a test fixture) implements the record protocol below; the
// framework does all the rest.
//
// THE RECORD PROTOCOL
//
// A record buffer is raw memory whose layout only the dataset knows (AllocRecordBuffer).
// The dataset has one cursor of its own (the "underlying cursor"), which GetRecord moves.
// The framework keeps BufferCount() buffers in a ring plus one scratch buffer, and tells
// the dataset where its cursor must be before each fetch by InternalSetToRecord (onto the
// record in a buffer), InternalFirst (before the first record) or InternalLast (after the
// last). Calls a dataset receives, and what it must do:
//
//  Opening      InternalOpen: open the data; describe the fields into FieldDefs()
//               (InitFieldDefs, which calls InternalInitFieldDefs and does not count as a
//               caller's change, DefChanged); when DefaultFields() make the fields
//               (CreateFields) and bind them (BindFields(true)); set BookmarkSize; leave
//               the cursor before the first record. The framework then allocates the
//               ring (AllocRecordBuffer per buffer) and fetches with gmNext. It creates
//               and binds the fields itself when InternalOpen did not.
//  Closing      InternalClose: release the data; unbind (BindFields(false)) and, when
//               DefaultFields(), DestroyFields. The framework does the latter two for it
//               when it did not, and gives back the buffers (FreeRecordBuffer).
//  IsCursorOpen whether the data is open.
//  Fetching     GetRecord(buffer, mode, doCheck): gmNext / gmPrior move the cursor one
//               record and copy that record into buffer; gmCurrent copies the record at
//               the cursor. Answer grOK, grBOF / grEOF when there is no such record, or
//               grError (raise instead when doCheck). On grOK: set the buffer's bookmark
//               data and flag (bfCurrent) and compute calculated fields with
//               GetCalcFields(buffer). Filtered datasets skip records that fail the filter
//               (DoFilterRecord runs OnFilterRecord in the dsFilter state).
//  Positioning  InternalFirst, InternalLast; InternalSetToRecord(buffer): onto the buffer's
//               record; InternalGotoBookmark(data): onto a bookmarked record (raise when it
//               is gone).
//  Bookmarks    GetBookmarkData / SetBookmarkData (BookmarkSize bytes per buffer),
//               GetBookmarkFlag / SetBookmarkFlag (one TBookmarkFlag per buffer),
//               CompareBookmarks, BookmarkValid.
//  Field values GetFieldData(field, buffer) / SetFieldData(field, buffer) in the native
//               forms of FieldData.h, on the buffer the state selects: browse, edit,
//               insert: ActiveBuffer(); calc-fields: CalcBuffer(); set-key: the dataset's
//               key buffer; filter: the buffer the dataset is filtering or searching.
//               GetFieldData with a null buffer only answers whether there is a value.
//               Calculated and lookup fields live in a calculated-fields area of each
//               buffer: a presence byte and DataSize() bytes at field->Offset(), for
//               CalcFieldsSize() bytes in all; ClearCalcFields(buffer) empties it.
//               SetFieldData calls field->Validate(buffer) in edit and insert and ends with
//               DataEvent(deFieldChange, field) unless in the calc-fields state.
//               Blob fields never ask GetFieldData: they read and write through
//               CreateBlobStream(field, mode), and take an empty stream for null. A write
//               stream puts its bytes into the record being edited when destroyed, marks the
//               field Modified and sends deFieldChange; a failure there goes to
//               InternalHandleException (a destructor must not throw).
//  New records  InternalInitRecord(buffer): an empty record (default values). Insert and
//               Append call it, then InternalInsert; the new buffer's flag is bfInserted
//               (bookmark data: the record it was inserted before), bfBOF (the dataset was
//               empty) or bfEOF (appended).
//  Changes      InternalEdit (before editing the active record: lock it, read it afresh),
//               InternalPost (store the active buffer: a new record in dsInsert, a change
//               in dsEdit; leave the cursor on the stored record), InternalCancel,
//               InternalDelete (delete the active record; leave the cursor on the record
//               that follows it, or the one before at the end), InternalAddRecord(buffer,
//               append) (InsertRecord / AppendRecord), InternalRefresh.
//  Counting     GetRecordCount, GetRecNo, SetRecNo (moves, then Resync(rmExact |
//               rmCenter) between BeforeScroll and AfterScroll), IsSequenced.
//  Capability   GetCanModify, GetRecordSize.
//  Optional     Locate / Lookup (the base scans from the first record with GetRecord
//               and the field values, controls disabled, and returns by bookmark),
//               FindRecord, key buffers (InternalSetKey(clear) before dsSetKey,
//               InternalGotoKey(nearest) positions the cursor and answers found,
//               InternalCancelKey), filters (SetFilter, SetFiltered, SetFilterOptions,
//               SetOnFilterRecord: the base only stores), UpdateIndexDefs, GetDataSource,
//               GetDetailLinkFields, DoOnNewRecord, InternalHandleException.
//  Own moves    A dataset that positions itself (a search, a record number) moves its
//               cursor, then calls Resync(rmExact | rmCenter) between DoBeforeScroll and
//               DoAfterScroll. Temporary states (SetTempState / RestoreState) select
//               buffers for GetFieldData without telling the controls.
//
// ORDER OF CALLS (what the public operations do):
//   Open    BeforeOpen, InternalOpen, buffers, GetRecord(gmNext)..., state dsBrowse,
//           AfterOpen, AfterScroll (when not empty).
//   Next / Prior / MoveBy / First / Last
//           CheckBrowseMode (posts a pending edit), BeforeScroll, positioning and fetches,
//           deDataSetScroll or deDataSetChange, AfterScroll.
//   Edit    BeforeEdit, InternalSetToRecord, InternalEdit, state dsEdit, AfterEdit.
//   Insert  BeforeInsert, BeforeScroll, InternalInitRecord, InternalInsert, state dsInsert,
//           OnNewRecord, AfterInsert, AfterScroll.
//   Post    deUpdateRecord, BeforePost, required fields checked, InternalPost, state
//           dsBrowse, Resync (GetRecord(gmCurrent) then neighbours), AfterPost.
//   Cancel  BeforeCancel, InternalSetToRecord, InternalCancel, state dsBrowse, Resync,
//           AfterCancel.
//   Delete  BeforeDelete, BeforeScroll, InternalSetToRecord, InternalDelete, Resync,
//           AfterDelete, AfterScroll.
//   Close   BeforeClose, state dsInactive (a pending edit is dropped), InternalClose,
//           AfterClose.
//   A failing InternalPost / InternalEdit / InternalDelete goes to OnPostError /
//   OnEditError / OnDeleteError when assigned (fail, abort or retry) and leaves the state
//   as it was.
//
// A concrete dataset must call Close() in its destructor: the base destructor can no
// longer reach the overrides. Datasets are used from one thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Stream.h"
#include "platform/Variant.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/Fields.h"

class TDataLink;
class TDataSource;

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;

  // Opening and closing.
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return FState; }
  // "Cannot perform this operation on a closed / an open dataset".
  void CheckActive() const;
  void CheckInactive() const;

  // Navigation.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves up to distance records (negative: backwards); returns how far it moved, signed.
  int MoveBy(int distance);
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  bool IsEmpty() const { return FRecordCount == 0; }
  int RecNo() { return GetRecNo(); }
  // Moves to the record of that number (the base does nothing).
  virtual void SetRecNo(int /*value*/) {}
  int RecordCount() { return GetRecordCount(); }
  // Whether RecNo and RecordCount are exact (not while a filter hides records).
  virtual bool IsSequenced() { return true; }
  int RecordSize() { return GetRecordSize(); }

  // Editing.
  void Insert();
  void Append();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  // A new record with these values for the first fields, stored at once.
  void InsertRecord(const std::vector<Variant>& values);
  void AppendRecord(const std::vector<Variant>& values);
  // Posts a pending change when there is one, cancels an unchanged edit, ends set-key.
  void CheckBrowseMode();
  // Asks the controls to put their pending edits into the fields.
  void UpdateRecord();
  bool Modified() const { return FModified; }
  bool CanModify() { return GetCanModify(); }
  void Refresh();
  virtual void Resync(TResyncMode mode);

  // Fields.
  TFields& Fields() { return FFields; }
  const TFields& Fields() const { return FFields; }
  int FieldCount() const { return FFields.Count(); }
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  TField* FindField(const std::string& name) const { return FFields.FindField(name); }
  TField* FieldByName(const std::string& name) const { return FFields.FieldByName(name); }
  // The fields named in a ";"-separated list; raises for an unknown name.
  void GetFieldList(std::vector<TField*>& list, const std::string& fieldNames) const;
  // One field's value, or an array of values for several names.
  Variant FieldValues(const std::string& fieldNames) const;
  void SetFieldValues(const std::string& fieldNames, const Variant& values);
  bool AutoCalcFields = true;
  // Describes the fields into FieldDefs (InternalInitFieldDefs) and marks them updated.
  void InitFieldDefs();

  // Bookmarks.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // 0 when both name the same record (or both are empty).
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

  // Searching. Values: one value for one field, an array for several.
  virtual bool Locate(const std::string& keyFields, const Variant& keyValues,
                      TLocateOptions options);
  // The result fields' value(s) of the first matching record, or null; the position stays.
  virtual Variant Lookup(const std::string& keyFields, const Variant& keyValues,
                         const std::string& resultFields);
  // The next record (from the first or last with restart) that passes the filter, even
  // while filtering is off; the base finds nothing.
  virtual bool FindRecord(bool /*restart*/, bool /*goForward*/) { return false; }
  bool FindFirst() { return FFound = FindRecord(true, true); }
  bool FindLast() { return FFound = FindRecord(true, false); }
  bool FindNext() { return FFound = FindRecord(false, true); }
  bool FindPrior() { return FFound = FindRecord(false, false); }
  bool Found() const { return FFound; }

  // Key buffers: SetKey clears the key and enters dsSetKey, EditKey keeps it; the key
  // fields are then written like any field; GotoKey finds the record with that key,
  // GotoNearest the first at or after it. Post or a move leaves dsSetKey keeping the key,
  // Cancel discards the edit.
  void SetKey();
  void EditKey();
  bool GotoKey();
  void GotoNearest();

  // Filters.
  const std::string& Filter() const { return FFilterText; }
  virtual void SetFilter(const std::string& text) { FFilterText = text; }
  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool value) { FFiltered = value; }
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions options) { FFilterOptions = options; }
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  virtual void SetOnFilterRecord(TFilterRecordEvent handler) {
    FOnFilterRecord = std::move(handler);
  }

  // Controls. While disabled, data links hear nothing (but that the dataset closed); on
  // the last EnableControls they hear what changed in one deDataSetChange.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }

  // Sends an event to the fields' handlers and to the data links of every data source.
  virtual void DataEvent(TDataEvent event, const void* info = nullptr);

  // Field values in their native forms (FieldData.h); see the record protocol.
  virtual bool GetFieldData(TField* field, void* buffer) = 0;
  virtual void SetFieldData(TField* field, const void* buffer) = 0;
  // Blob fields' streams; the base has none.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
  // Copies the active record's buffer; false when there is none.
  virtual bool GetCurrentRecord(TRecordBuffer buffer);
  // The master data source of a detail dataset, or nullptr.
  virtual TDataSource* GetDataSource() { return nullptr; }
  virtual void GetDetailLinkFields(std::vector<TField*>& /*masterFields*/,
                                   std::vector<TField*>& /*detailFields*/) {}
  // Called when the definitions' callers change them; StoreDefs-style bookkeeping.
  virtual void DefChanged() {}
  // Fills the dataset's index definitions; nothing in the base.
  virtual void UpdateIndexDefs() {}
  // Called once the dataset's properties have been set up by its creator.
  virtual void Loaded() {}
  int BufferCount() const { return FBufferCount; }
  bool DefaultFields() const { return FDefaultFields; }
  int CalcFieldsSize() const { return FCalcFieldsSize; }
  int BookmarkSize() const { return FBookmarkSize; }

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

 protected:
  // --- The record protocol (see the header comment). ---
  virtual TRecordBufferPtr AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBufferPtr& buffer) { buffer.reset(); }
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalGotoBookmark(const void* bookmark);
  virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual void ClearCalcFields(TRecordBuffer /*buffer*/) {}
  virtual void InternalInitRecord(TRecordBuffer /*buffer*/) {}
  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  virtual void InternalPost() {}
  virtual void InternalCancel() {}
  virtual void InternalDelete();
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append);
  virtual void InternalRefresh() {}
  // Called from a catch block where an exception cannot travel further; the base gives
  // it to the application's handler (HandleException).
  virtual void InternalHandleException();
  virtual bool GetCanModify() { return true; }
  virtual int GetRecordSize() { return 0; }
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual void InternalSetKey(bool clearKey);
  virtual bool InternalGotoKey(bool nearest);
  virtual void InternalCancelKey() {}
  virtual void DoOnNewRecord();

  // --- The ring, for datasets that move it themselves (navigation sequences). ---
  virtual bool GetNextRecord();
  virtual bool GetPriorRecord();
  virtual int GetNextRecords();
  virtual int GetPriorRecords();
  // The active buffer: the record the fields show; nullptr when there is none.
  TRecordBuffer ActiveBuffer() const;
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
  TRecordBuffer Buffer(int index) const { return FBuffers.at(static_cast<size_t>(index)).get(); }
  // Buffers that hold records, index of the active one, index of the one the cursor is on
  // (-1 when unknown).
  int BufferedRecordCount() const { return FRecordCount; }
  int ActiveRecordIndex() const { return FActiveRecord; }
  int CurrentRecordIndex() const { return FCurrentRecord; }
  void SetBookmarkSize(int size) { FBookmarkSize = size; }
  // Forget where the cursor is / put it on the active record.
  void CursorPosChanged() { FCurrentRecord = -1; }
  void UpdateCursorPos();
  void SetCurrentRecord(int index);
  void ClearBuffers();

  // --- States and fields. ---
  void SetState(TDataSetState state);
  // A short state change that controls do not see; RestoreState returns to the old one.
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);
  void SetModified(bool modified) { FModified = modified; }
  void CreateFields();
  void DestroyFields();
  void BindFields(bool binding);
  void InitRecord(TRecordBuffer buffer);
  void GetCalcFields(TRecordBuffer buffer);
  void CalculateFields(TRecordBuffer buffer);
  // Runs OnFilterRecord in the dsFilter state; true without a handler.
  bool DoFilterRecord();
  void CheckRequiredFields();
  void FreeFieldBuffers();
  // Runs an operation, offering its database errors to the error event (retry, abort,
  // fail).
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& onError);
  // Scans the records from the first with GetRecord for one whose fields match the
  // values; with moveTo the dataset stays there (true) and otherwise returns to where it
  // was. With results the named fields' values of the match are put there.
  bool LocateRecord(const std::string& keyFields, const Variant& keyValues, TLocateOptions options,
                    bool moveTo, const std::string& resultFields, Variant* results);
  virtual void DoAfterCancel();
  virtual void DoAfterClose();
  virtual void DoAfterDelete();
  virtual void DoAfterEdit();
  virtual void DoAfterInsert();
  virtual void DoAfterOpen();
  virtual void DoAfterPost();
  virtual void DoAfterRefresh();
  virtual void DoAfterScroll();
  virtual void DoBeforeCancel();
  virtual void DoBeforeClose();
  virtual void DoBeforeDelete();
  virtual void DoBeforeEdit();
  virtual void DoBeforeInsert();
  virtual void DoBeforeOpen();
  virtual void DoBeforePost();
  virtual void DoBeforeRefresh();
  virtual void DoBeforeScroll();
  virtual void DoOnCalcFields();

 private:
  friend class TDataLink;
  friend class TDataSource;
  friend class TFieldDefs;
  friend class TField;

  void OpenCursor();
  void CloseCursor();
  void ActivateBuffers();
  void SetBufferCount(int count);
  void UpdateBufferCount();
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void NotifyDataSources(TDataEvent event, const void* info);
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckCanModify();
  void AddRecord(const std::vector<Variant>& values, bool append);
  void CalculateLookupFields();
  void RestorePosition(const TBookmark& bookmark, int activeRecord, bool bof, bool eof);
  bool MatchesValues(const std::vector<TField*>& fields, const Variant& values,
                     TLocateOptions options) const;
  void MoveRingBuffer(int from, int to);

  TFields FFields;
  TFieldDefs FFieldDefs;
  std::vector<TDataSource*> FDataSources;
  // FBufferCount ring buffers and, at the end, the scratch buffer; [0, FRecordCount) hold
  // records in order, and the scratch is always FBuffers[FRecordCount].
  std::vector<TRecordBufferPtr> FBuffers;
  int FBufferCount = 0;
  int FRecordCount = 0;
  int FActiveRecord = 0;
  int FCurrentRecord = -1;
  bool FBOF = true;
  bool FEOF = true;
  TDataSetState FState = dsInactive;
  bool FModified = false;
  bool FDefaultFields = false;
  bool FFieldsBound = false;
  bool FFound = false;
  int FCalcFieldsSize = 0;
  bool FHasLookupFields = false;
  TRecordBuffer FCalcBuffer = nullptr;
  int FBookmarkSize = 0;
  int FDisableCount = 0;
  int FTempStateDepth = 0;
  TDataSetState FDisableState = dsInactive;
  bool FEventsPending = false;
  std::string FFilterText;
  bool FFiltered = false;
  TFilterOptions FFilterOptions = 0;
  TFilterRecordEvent FOnFilterRecord;
};
