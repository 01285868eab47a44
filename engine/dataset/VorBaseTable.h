// The table dataset: the framework's record protocol (DataSet.h) on top of the engine's
// dataset core. Common base of the table component and of the SQL component.
//
// Framework record buffer (E = the engine record buffer size, record size + 12; C = the size
// of the calculated fields), zero-filled when allocated:
//   offset      width  content
//   0           E      engine record buffer: record image and trailer (VorDataSet.h)
//   E           1      spare
//   E + 1       C      calculated fields: per field a presence byte and its data, at the
//                      field's Offset()
//   E + 1 + C   16     info: byte 4 the edit status (0 none, 1 edited, 2 inserted,
//                      3 deleted), byte 5 the bookmark flag, the rest zero
//
// Invariants:
// - A record lock is held exactly from InternalEdit until the edit is posted, cancelled or
//   the dataset closes. A failed post or delete gives back the record lock and the table
//   lock it held; the dataset keeps its buffers as they were.
// - The engine's first/last move is pending (PendingMove) until the framework next asks for a
//   record, so opening or First costs one search.
// - Nothing of a record is stored before every field value has been accepted by its field.
#pragma once

#include <functional>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/VorDataSet.h"
#include "platform/data/IndexDefs.h"

class TBlobStream;

namespace basetable {

constexpr int32_t InfoSize = 16;
constexpr int32_t InfoEditStatus = 4;
constexpr int32_t InfoBookmarkFlag = 5;

enum TEditStatus : uint8_t { esNone = 0, esEdited = 1, esInserted = 2, esDeleted = 3 };
enum TPendingMove : uint8_t { pmNone = 0, pmHolding = 1, pmFirst = 2, pmLast = 3 };
enum TKeyMode : uint8_t { kmNone = 0, kmKeyBuffer = 1, kmRange = 2 };

}  // namespace basetable

class TVorBaseTable : public TVorDataSet {
 public:
  explicit TVorBaseTable(TComponent* owner = nullptr);
  ~TVorBaseTable() override;

  // ---- Properties ----
  void SetDataBase(TVorDataBase* dataBase) override;
  TIndexDefs& IndexDefs() { return FIndexDefs; }
  void SetIndexDefs(const TIndexDefs& value);

  // ---- Table-level operations ----
  // Creates the table described by FieldDefs and IndexDefs (the dataset must be closed).
  bool CreateTable();
  // Removes every record; the dataset stays open on the empty table.
  void EmptyTable();

  // ---- Framework overrides (public in the framework) ----
  bool GetCurrentRecord(TRecordBuffer buffer) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool IsSequenced() override;
  void SetRecNo(int value) override;
  bool Locate(const std::string& keyFields, const Variant& keyValues,
              TLocateOptions options) override;
  Variant Lookup(const std::string& keyFields, const Variant& keyValues,
                 const std::string& resultFields) override;
  bool FindRecord(bool restart, bool goForward) override;
  void SetFiltered(bool value) override;
  void SetFilterOptions(TFilterOptions options) override;
  void SetFilter(const std::string& text) override;
  void SetOnFilterRecord(TFilterRecordEvent handler) override;
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  void UpdateIndexDefs() override;

  // ---- For TBlobStream ----
  // The framework buffer fields read and write in the current state; nullptr when none.
  TRecordBuffer StateBuffer();
  void HandleException() { InternalHandleException(); }

 protected:
  // ---- The record protocol ----
  TRecordBufferPtr AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBufferPtr& buffer) override;
  int GetRecordSize() override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override;
  void InternalInitFieldDefs() override;
  // Runs read with the table's definition at hand: at once when open, else inside a brief
  // read-only open (connecting first when needed) that is undone afterwards.
  void WithDefinitionRead(const std::function<void()>& read);
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  bool GetCanModify() override;
  int GetRecordCount() override;
  int GetRecNo() override;
  void InternalSetKey(bool clearKey) override;
  bool InternalGotoKey(bool nearest) override;
  void InternalCancelKey() override;
  void Notification(TComponent* component, TOperation operation) override;

  // Fills TableDef() from FieldDefs and IndexDefs for CreateTable; the table component does.
  virtual void BuildTableDefinition();
  // Run by GetRecord once after opening, after the filter is prepared: the table component
  // applies its master range here.
  virtual void PrepareOpen() {}

  // ---- For the table component ----
  uint8_t* KeyBuffer() { return FKeyBuffer.data(); }
  void SetKeyMode(basetable::TKeyMode mode) { FKeyMode = mode; }
  void SetKeyRangeBound(int bound) { FKeyRangeBound = bound == 0 ? 0 : 1; }
  bool PreparePending() const { return FPreparePending; }
  // Searches the current index for the first record whose leading key fields equal those
  // given in KeyBuffer (the others marked below every value); leaves the engine on it.
  bool GotoKeyBuffer();
  // Whether the current index's cursor is on a record whose given key fields (those of
  // keyBuffer that are not marked below every value) equal keyBuffer's.
  bool CurrentKeyMatches(const uint8_t* keyBuffer);
  TIndexItem* FindIndexItem(const std::string& name);
  // Positions the framework on the engine's record after a search of its own.
  void ResyncToEngineRecord(TResyncMode mode);
  int32_t EngineBufferSize() const { return FEngineBufferSize; }

 private:
  friend class TBlobStream;

  uint8_t* Info(TRecordBuffer buffer) const { return buffer + FInfoOffset; }
  uint8_t EditStatus(TRecordBuffer buffer) const;
  void SetEditStatus(TRecordBuffer buffer, basetable::TEditStatus status);
  // The engine field number of a data field (its position in the record layout).
  int EngineField(const TField* field) const;
  uint32_t BufferAddress(const uint8_t* buffer) const;
  void RunPreparation();
  void ApplyLocateValues(const std::string& keyFields, const Variant& keyValues);
  bool LocateRecord(const std::string& keyFields, const Variant& keyValues, bool goToRecord,
                    TLocateOptions options);
  std::string ChooseLocateIndex(const std::vector<std::string>& names, TLocateOptions options,
                                bool& scored);
  bool RecordFilterHook(const uint8_t* buffer);
  void InstallRecordFilter();
  void FreeFrameworkBuffers();
  // Gives back the record lock of the record being edited, once.
  void ReleaseEditLock() noexcept;

  int32_t FEngineBufferSize = 0;
  int32_t FCalcFieldsOffset = 0;
  int32_t FInfoOffset = 0;
  int32_t FBufferSize = 0;
  bool FIsOpen = false;
  basetable::TPendingMove FPendingMove = basetable::pmNone;
  bool FOpenedByInternalOpen = false;
  TIndexDefs FIndexDefs;
  std::vector<uint8_t> FKeyBuffer;
  std::vector<uint8_t> FFilterBuffer;
  std::vector<uint8_t> FSpareBuffer;
  basetable::TKeyMode FKeyMode = basetable::kmNone;
  int FKeyRangeBound = 0;
  bool FPreparePending = false;
  // The record address locked by InternalEdit, 0 when none.
  uint32_t FEditLockAddress = 0;
};
