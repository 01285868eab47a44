// The engine's dataset base: one table of an open connection seen as a dataset of the
// framework. It owns the table's definition, record manager, index manager, blob interface,
// filter manager and read-ahead buffer, and gives its descendants (the table dataset, the
// query component) the engine side of every dataset operation: opening and closing, the
// lock bracket around each access to the file, record writes that keep every index and
// blob in step, field values in record buffers, searching, navigation, ranges, record
// numbers and locate.
//
// Dataset record buffer (R = the table's record size; E = R + 12 bytes in all):
//   offset  width  content
//   0       R      the stored record image (engine/tables/RecordLayout.h)
//   R       4      trailer: address of the stored record
//   R + 4   4      trailer: record number, the 1-based ordinal of the record in the current
//                  index
//   R + 8   4      trailer: key state, signed: 0 normal; 2 (below every value) or 4 (above
//                  every value) in search-key and range buffers, standing for the hidden
//                  record-id key field
// In search-key and range buffers a field's null flag may also be 2 (not given, below every
// value) or 4 (not given, above every value); those become key markers.
// A bookmark is 8 bytes: the record address, then the record id.
//
// Invariants:
// - Every read or write of the table's file area runs inside one lock bracket
//   (BeginRead / BeginWrite ... EndAccess). An operation opens a bracket only when none is
//   held and closes only the one it opened; a bracket that fails to open, or whose header
//   write fails, leaves no lock and no flag behind.
// - At the start of a bracket the table header is read again; a moved change counter makes
//   the cached index nodes, the read-ahead buffer, the cached range ends and a prepared
//   filter stale, and ends positional scrolling.
// - A refused add, update or delete (key violation, record changed or gone, missing
//   privilege, read-only dataset) changes no index, record or blob.
// - Pending blob values (the record manager's blob list) belong to one record: they are
//   dropped when the dataset moves to another record, posts or cancels, never by a re-read
//   of the same record.
// - Record ids come from the header's LastRecordID and are never handed out twice while the
//   table lives, emptying included.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/index/FindMode.h"
#include "engine/index/IndexManager.h"
#include "engine/index/KeyCollation.h"
#include "engine/index/KeyMarkers.h"
#include "engine/schema/SortOrder.h"
#include "engine/tables/BlobInterface.h"
#include "engine/tables/EncryptionLevel.h"
#include "engine/tables/ReadAheadBuffer.h"
#include "engine/tables/RecordMgr.h"
#include "engine/tables/SearchFields.h"
#include "engine/tables/TableDef.h"
#include "platform/Stream.h"
#include "platform/Variant.h"
#include "platform/data/DataSet.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/IndexDefs.h"

class TCompoundList;
class TVorDataBase;
class TFilterMgr;
class TVorDataSet;

namespace dsbuf {

constexpr int32_t TrailerSize = 12;
// Offsets behind the record image.
constexpr int32_t TrailerAddressOffset = 0;
constexpr int32_t TrailerRecNoOffset = 4;
constexpr int32_t TrailerKeyStateOffset = 8;

// Null flags and key states of search-key and range buffers.
constexpr uint8_t NullFlagBelow = 2;
constexpr uint8_t NullFlagAbove = 4;
constexpr int32_t KeyStateNormal = 0;
constexpr int32_t KeyStateBelow = 2;
constexpr int32_t KeyStateAbove = 4;

constexpr int32_t BookmarkSize = 8;
constexpr int32_t RangeKeyBufSize = 500;
constexpr int32_t DefaultReadAheadCount = 10;
// Milliseconds a read-ahead fill is trusted.
constexpr int32_t ReadAheadLifetime = 1000;

}  // namespace dsbuf

// Privilege bits of tables and fields (the security manager fills the masks).
namespace privilege {

constexpr uint32_t InsertData = 256;
constexpr uint32_t DeleteData = 1024;
constexpr uint32_t ReadData = 2048;
constexpr uint32_t UpdateData = 4096;

}  // namespace privilege

// Progress of re-indexing and copying; setting cancel stops the operation.
using TUpdateProgressProc = std::function<void(int percentDone, bool& cancel)>;
// The table's record filter hook: whether the record in buffer (a dataset record buffer)
// passes. The table dataset sets it while an OnFilterRecord handler is assigned.
using TRecordFilterFunc = std::function<bool(TVorDataSet& dataSet, const uint8_t* buffer)>;

class TVorDataSet : public TDataSet {
 public:
  explicit TVorDataSet(TComponent* owner = nullptr);
  ~TVorDataSet() override;
  TVorDataSet(const TVorDataSet&) = delete;
  TVorDataSet& operator=(const TVorDataSet&) = delete;

  // ---- Properties ----
  TVorDataBase* DataBase() const { return FDataBase; }
  // While the dataset is closed: unregisters from the old connection, registers with the
  // new one (unless the table is internal) and takes its DefaultSortOrder.
  virtual void SetDataBase(TVorDataBase* dataBase);
  bool Registered() const { return FRegistered; }
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& name);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool Memory() const { return FMemory; }
  void SetMemory(bool value);
  const std::string& Version() const { return FVersion; }
  const std::string& CreatedBy() const { return FCreatedBy; }
  void SetCreatedBy(const std::string& value) { FCreatedBy = value; }
  TEncryptionLevel EncryptionLevel() const { return FEncryptionLevel; }
  void SetEncryptionLevel(TEncryptionLevel value) { FEncryptionLevel = value; }
  TSortOrder SortOrder() const { return FSortOrder; }
  void SetSortOrder(TSortOrder value);
  TCompareKeysFunc SortFunction() const { return FSortFunction; }
  int32_t DefaultBlobSize() const { return FDefaultBlobSize; }
  void SetDefaultBlobSize(int32_t value) { FDefaultBlobSize = value; }
  TUpdateProgressProc OnUpdateProgress;
  const TRecordFilterFunc& RecordFilter() const { return FRecordFilter; }
  void SetRecordFilter(TRecordFilterFunc filter) { FRecordFilter = std::move(filter); }

  // ---- Owned parts ----
  TTableDef& TableDef() { return *FTableDef; }
  TRecordMgr& RecordMgr() { return *FRecordMgr; }
  TIndexManager& IndexMgr() { return *FIndexMgr; }
  TBlobInterface& BlobInterface() { return *FBlobInterface; }
  TFilterMgr& FilterMgr() { return *FFilterMgr; }
  TReadAheadBuffer& ReadAhead() { return *FReadAhead; }

  // ---- State ----
  bool Opened() const { return FOpened; }
  bool ReadLocked() const { return FReadLocked; }
  bool WriteLocked() const { return FWriteLocked; }
  // 0 no record loaded, 1 RecBuf holds a stored record, 2 new or changed data.
  uint8_t RecordState() const { return FRecordState; }
  void SetRecordState(uint8_t state) { FRecordState = state; }
  const std::string& CurrentIndexName() const { return FCurrentIndexName; }
  // Orders the dataset by another index: the read-ahead buffer starts afresh. A range set
  // for the old index is the caller's to cancel (SetRangeActive(false)).
  void SetCurrentIndexName(const std::string& name);
  uint32_t HeaderCounter() const { return FHeaderCounter; }
  uint32_t PreviousHeaderCounter() const { return FPreviousHeaderCounter; }
  uint32_t RecordSignature() const { return FRecordSignature; }
  // The record size R; 0 while closed.
  int32_t TableRecordSize() const { return FRecBufSize > 0 ? FRecBufSize - dsbuf::TrailerSize : 0; }
  int32_t RecBufSize() const { return FRecBufSize; }
  uint8_t* RecBuf() { return FRecBuf.data(); }
  // RecBuf := the first RecBufSize bytes of buffer.
  void SetRecBuf(const uint8_t* buffer);
  uint8_t* FilterBuf() { return FFilterBuf.data(); }
  uint8_t* RangeRecBuf(int bound) { return FRangeRecBuf[Bound(bound)].data(); }
  bool RangeActive() const { return FRangeActive; }
  bool RangeValid() const { return FRangeValid; }
  uint8_t NavMode() const { return FNavMode; }
  int32_t NavDepth() const { return FNavDepth; }
  uint8_t ReadAheadMode() const { return FReadAheadMode; }
  void SetReadAheadMode(uint8_t mode) { FReadAheadMode = mode; }
  bool ReadAheadEnabled() const { return FReadAheadEnabled; }
  void SetReadAheadEnabled(bool value) { FReadAheadEnabled = value; }
  int32_t ReadAheadCount() const { return FReadAheadCount; }
  void SetReadAheadCount(int32_t count) { FReadAheadCount = count; }
  // The filter manager is prepared and narrows navigation.
  bool FilterActive() const;

  // ---- Checks ----
  // 10112 without a connection.
  void CheckConnected() const;
  // Passes for an internal table or when mask and required share a bit; else 10624.
  void CheckPrivilegePresent(uint32_t mask, uint32_t required) const;
  // The privilege a field write needs in the dataset's state: "Insert data" while
  // inserting, "Update data" while editing; nothing in other states. 10624 otherwise.
  void CheckFieldWritePrivilege(int field) const;
  // 9997 when every index is hidden.
  void CheckIndexesPresent();
  void CheckDataSetOpen() const;
  void CheckDataSetClosed() const;
  // 10763 on a read-only dataset.
  void CheckWritable(const char* context) const;
  // "ALL" and the empty name are reserved: 10041 with kind + ": " + name.
  static void ValidateObjectName(const std::string& name, const std::string& kind);

  // ---- Opening and closing ----
  void DataSetOpen();
  void InternalOpenDataSet();
  void CloseDataSet();

  // ---- The lock bracket ----
  void BeginRead();
  void BeginWrite();
  void EndAccess();
  void RefreshTableHeader();
  void WriteTableHeader();

  // ---- Record writes (RecBuf holds the record) ----
  void AddRecord(bool generateAutoInc);
  // Stores RecBuf over the record it was read from. (The framework's UpdateRecord asks the
  // data controls for their edits, so the engine's operation has a name of its own.)
  void UpdateStoredRecord();
  // 0, or -1 when RecBuf is not the record expected names (nothing is deleted).
  int DeleteRecord(const uint8_t* expected = nullptr);
  // Loads the record at address into RecBuf; with reposition the current index's cursor
  // goes onto it. Answers whether it was positioned (and passes the filter).
  bool SetToRecord(uint32_t address, const uint8_t* buffer, bool reposition, bool checkSame);
  // Zero-fills buffer (RecBuf when nullptr); for RecBuf also drops pending blob values
  // and sets RecordState 2.
  void InitRecordBuffer(uint8_t* buffer = nullptr);
  // Forgets every cached index node, the read-ahead buffer and the cached range ends, and
  // counts the next bracket as a change of the table (a rolled-back transaction).
  void InvalidateCaches();
  // Drops pending blob values: the dataset moved to another record, posted or cancelled.
  // owner: the address of the record new blob values will belong to (0: a new record).
  void ResetBlobs(uint32_t owner = 0);

  // ---- Trailer, bookmarks, record identity ----
  // Also sets the key state 0: the buffer holds a record.
  void SetRecordTrailer(uint8_t* buffer, int32_t recNo, uint32_t address) const;
  int32_t GetTrailerRecNo(const uint8_t* buffer) const;
  uint32_t GetTrailerAddress(const uint8_t* buffer) const;
  int32_t GetTrailerKeyState(const uint8_t* buffer) const;
  void SetTrailerKeyState(uint8_t* buffer, int32_t state) const;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  bool IsStoredRecord(const uint8_t* buffer) const;
  bool SameRecord(const uint8_t* a, const uint8_t* b, bool compareVersion,
                  bool checkIdentity) const;

  // ---- Field values (field numbers are positions in RecordMgr's layout) ----
  int32_t InternalGetFieldLength(int field, const uint8_t* buffer);
  // isNull := the field has no value; with a destination and a value, the value is copied
  // (FieldSize bytes, zeroed first when shorter). Blob kinds are refused (8581).
  void DataSetGetFieldDataFromRecBuf(int field, bool& isNull, void* destination,
                                     const uint8_t* buffer);
  // A blob field's value into stream (appended at its position).
  void DataSetGetFieldDataFromRecBuf(int field, bool& isNull, TStream& stream,
                                     const uint8_t* buffer);
  Variant DataSetGetFieldDataFromRecBufAsVariant(const uint8_t* buffer, int field);
  // On RecBuf, with the write privilege of the dataset's state.
  void DataSetSetFieldData(int field, int32_t length, const void* data, bool isNull);
  // On any buffer, without privilege check. A negative length means FieldSize.
  void DataSetSetFieldDataToRecBuf(int field, int32_t length, uint8_t* buffer, const void* data,
                                   bool isNull);
  void DataSetSetFieldDataToRecBufAsVariant(uint8_t* buffer, int field, const Variant& value);
  // A blob field's new value for the record in buffer; clear (or an empty stream) empties it.
  void DataSetSetFieldStreamFromRecBuf(uint8_t* buffer, int field, TStream& stream, bool clear);
  // Writes the pending blob values of RecBuf's record (releases them all with deleting).
  void WriteBlobsToInterface(bool deleting);
  // The position of the field of that name (ignoring case) in RecordMgr's layout, or -1.
  int FieldPosition(const std::string& name) const;

  // ---- Table-wide operations ----
  void ReIndex(bool skipDuplicates);
  void EmptyTable();
  // Copies every record into destination; returns the number that failed. Each destination
  // field takes the values of the source field named by its OldFieldName (none: a new
  // field). An auto-increment field numbers the copied records when it is new, or when the
  // destination asks for it (SetCopyNumbersAutoInc); otherwise its values are copied.
  int CopyRawTableData(TVorDataSet* destination);
  // The records the last copy into this dataset could not store, with the first failure,
  // and the values it could not convert, with the first of them.
  struct TCopyLosses {
    int Records = 0;
    int FirstCode = 0;
    std::string FirstMessage;
    int Conversions = 0;
    int FirstConversionCode = 0;
    std::string FirstConversion;
  };
  const TCopyLosses& CopyLosses() const { return FCopyLosses; }
  void SetCopyNumbersAutoInc(bool value) { FCopyNumbersAutoInc = value; }

  // ---- Definitions for the framework ----
  void GetFieldDefFromField(int field, TFieldDefs& defs);
  void GetIndexDefFromIndex(int position, TIndexDefs& defs);
  int VisibleIndexCount() const;

  // ---- Search keys ----
  void InitKeyBuffer(uint8_t* buffer, bool markKeyFields);
  void SetKeyBufferLow(uint8_t* buffer);
  void SetKeyBufferHigh(uint8_t* buffer);
  void MarkUnsetKeyFields(uint8_t* buffer, const std::string& indexName,
                          const std::vector<std::string>& fieldNames, bool high);
  // The key markers a search-key buffer gives for an index (empty: every field given).
  TKeyMarkers KeyMarkersFor(const TIndexItem& index, const uint8_t* buffer) const;

  // ---- Searching ----
  // The tree's result (0 = found); nothing is read.
  int InternalSearchOnly(const uint8_t* buffer, int mode, const std::string& indexName);
  bool InternalFind(int mode, const std::string& indexName);
  bool FindKeyInRange(int mode, const std::string& indexName);
  bool FindKeyFromBuffer(const uint8_t* keyBuffer, int mode, bool returnOnMiss,
                         const std::string& indexName);
  // The address of the record found with the key of RecordMgr's CurrentRecord, or 0.
  uint32_t FindRecordByKey(int mode, uint8_t* buffer);
  bool RefreshRecord(uint8_t* buffer, bool exact);
  void RefreshDataSetIndex(uint32_t address);

  // ---- Navigation (the engine's First, Last, Next and Prior; the framework's own
  // navigation calls them through GetRecord) ----
  bool DataSetFirst();
  bool DataSetLast();
  bool DataSetNext();
  bool DataSetPrior();
  // Navigation sequences: BeginNavigation(1) starts scrolling; nesting counts.
  void BeginNavigation(uint8_t mode);
  void EndNavigation();
  void ResetNavigation();

  // ---- Ranges ----
  void ResetRange();
  void SetRangeActive(bool active);
  bool InRange(std::span<const uint8_t> keyEntry, int bound);
  int32_t GetRangeEndRecNo(int bound);
  bool MoveToRangeEnd(int bound);
  bool CheckRangeBounds();

  // ---- Counting and numbering ----
  int32_t DataSetRecordCount();
  int32_t GetBufferRecNo(const uint8_t* buffer);
  // Positions on the n-th record (of the range); the record's address, or -1.
  int64_t DataSetSetRecNo(int32_t n);

  // ---- Locate ----
  // options: loCaseInsensitive, loPartialKey. The key buffer holds the searched values.
  bool DoLocate(const std::string& indexName, uint8_t* keyBuffer, bool goToRecord,
                bool useNamedIndex, TLocateOptions options,
                const std::vector<std::string>& fieldNames, uint8_t* resultBuffer);
  // Sign of a - b over the search fields in index order; field := the first differing one.
  int InternalCompareRecords(const uint8_t* a, const uint8_t* b, int& field, bool partial,
                             bool caseInsensitive, const TSearchFields& searchFields);
  std::string FindIndexForFields(const std::string& fieldList);

  // ---- Read-ahead ----
  // Sizes the read-ahead buffer for the current index (after the index changed).
  void SetupReadAhead();
  void FillReadAhead(int32_t count, uint8_t mode);
  bool TakeFromReadAhead(uint8_t mode);

  // ---- Filters: the dataset's side of the filter manager ----
  void PrepareFilter();
  void InternalPrepareFilter();
  void ResetFilter();
  void RefreshFilter(bool flag);
  // where: 0 first, 1 from RecBuf's record, 2 last; step: -1, 0, 1.
  bool FilterStep(int where, int step);
  bool CheckRecordFilter(uint32_t address);
  // (address, record number) of each record in the current index, in its order; a record
  // the index does not hold is left out. For many addresses every record of the index is
  // listed instead, which is cheaper than placing each. Moves the index's cursor.
  void ListInCurrentIndex(const std::vector<uint32_t>& addresses, TCompoundList& list);
  // The record number of the record at address in the current index, 0 when it holds none.
  // Moves the index's cursor.
  int64_t RecNoInCurrentIndex(uint32_t address);
  bool HasRecordFilter() const { return static_cast<bool>(FRecordFilter); }
  // Whether the connection runs an SQL statement.
  bool ConnectionInQuery() const;

  // The framework's ring is moved inside navigation sequences, and a resynchronisation
  // reads in one read bracket, opened by its first access to the file (one that only copies
  // the engine's record opens none).
  void Resync(TResyncMode mode) override;
  // Whether a read bracket about to open is the deferred one of a resynchronisation, which
  // keeps it to the end; asking takes the deferral.
  bool TakeDeferredBracket() {
    const bool deferred = FBracketDeferred;
    FBracketDeferred = false;
    return deferred;
  }

 protected:
  bool GetNextRecord() override;
  bool GetPriorRecord() override;
  int GetNextRecords() override;
  int GetPriorRecords() override;

  // Only a table can do these; the base raises 8577.
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() override;

  // Forgets the connection when it goes away.
  void Notification(TComponent* component, TOperation operation) override;

  // Connection services, nothing for an in-memory table where the connection says so.
  void LockTable(int mode);
  void UnlockTable();
  void UnlockRecord(uint32_t address);

  TVorDataBase* FDataBase = nullptr;
  bool FRegistered = false;

 private:
  static int Bound(int bound) { return bound == 0 ? 0 : 1; }
  std::span<uint8_t> Span(uint8_t* buffer) const {
    return {buffer, static_cast<size_t>(FRecBufSize)};
  }
  std::span<const uint8_t> Span(const uint8_t* buffer) const {
    return {buffer, static_cast<size_t>(FRecBufSize)};
  }
  std::span<const uint8_t> RecordSpan(const uint8_t* buffer) const {
    return {buffer, static_cast<size_t>(TableRecordSize())};
  }
  std::span<uint8_t> RecordSpanMutable(uint8_t* buffer) const {
    return {buffer, static_cast<size_t>(TableRecordSize())};
  }
  const TInternalFieldItem& FieldItem(int field, const char* context) const;
  TIndexItem& IndexByName(const std::string& name, const char* context);
  TIndexItem* CurrentIndexItem();
  // Reads the record at address into RecBuf; kept as the record manager's current record
  // when keep. Drops pending blob values when it is another record than theirs.
  void ReadIntoRecBuf(uint32_t address, bool keep);
  void ReadRecordInto(uint32_t address, uint8_t* buffer);
  // Reads the block at address when it can hold a record; whether it is a stored record of
  // this table (the buffer is zeroed when there is no such block).
  bool ReadIfPresent(uint32_t address, uint8_t* buffer);
  // Puts the current index's cursor on RecBuf's record; false when it is not there.
  bool PositionCurrentIndex();
  // Whether index's cursor stands on the entry of RecBuf's stored record, so that an exact
  // search for it needs none and the next or prior record is one step away.
  bool CursorOnRecBuf(TIndexItem& index);
  void InvalidateRangeCaches() { FRangeRecNoValid = {false, false}; }
  // The first (0) or last (1) record of the range, cached in the trailer of RangeRecBuf.
  void SetRangeEndCache(int bound, int32_t recNo, uint32_t address);
  bool BracketHeld() const { return FReadLocked || FWriteLocked; }
  // Empties all blocks of an interface (memory interfaces block by block).
  static void EmptyInterface(TBaseIOInterface& io);
  void ReopenIndexes();
  // Closes the index manager, blob interface and record manager and frees the buffers.
  void ReleaseEngineParts();
  void OpenIndexManager();
  bool ProgressCancelled(const TUpdateProgressProc& progress, int64_t done, int64_t total,
                         int& lastPercent);
  bool LocateScan(TIndexItem& index, const uint8_t* keyValues, const TSearchFields& fields,
                  TLocateOptions options, uint8_t* resultBuffer);
  void BuildSearchFields(TIndexItem& index, std::vector<std::string>& names, TLocateOptions options,
                         TSearchFields& fields, uint8_t* searchCopy);

  std::unique_ptr<TTableDef> FTableDef;
  std::unique_ptr<TRecordMgr> FRecordMgr;
  std::unique_ptr<TIndexManager> FIndexMgr;
  std::unique_ptr<TBlobInterface> FBlobInterface;
  std::vector<uint8_t> FRecBuf;
  int32_t FRecBufSize = 0;
  std::vector<uint8_t> FFilterBuf;
  std::vector<uint8_t> FStepKey;  // RecBuf's key, built to check the cursor before a step
  std::array<std::vector<uint8_t>, 2> FRangeRecBuf;
  std::array<std::vector<uint8_t>, 2> FRangeKeyBuf;
  std::array<bool, 2> FRangeRecNoValid{false, false};
  std::array<TKeyMarkers, 2> FRangeMarkers;
  bool FRangeActive = false;
  uint8_t FNavMode = 0;
  int32_t FNavDepth = 0;
  bool FRangeValid = false;
  uint32_t FRecordSignature = 0;
  std::unique_ptr<TFilterMgr> FFilterMgr;
  TRecordFilterFunc FRecordFilter;
  bool FReadOnly = false;
  bool FMemory = false;
  bool FOpened = false;
  std::string FTableName;
  bool FReadLocked = false;
  bool FWriteLocked = false;
  uint8_t FRecordState = 0;
  std::string FCurrentIndexName;
  uint32_t FHeaderCounter = 0;
  uint32_t FPreviousHeaderCounter = 0;
  TCompareKeysFunc FSortFunction = &CompareAnsiKeys;
  TSortOrder FSortOrder = soANSI;
  int32_t FDefaultBlobSize = 512;
  std::string FCreatedBy;
  TCopyLosses FCopyLosses;
  bool FCopyNumbersAutoInc = false;
  std::string FVersion;
  TEncryptionLevel FEncryptionLevel = encNone;
  std::unique_ptr<TReadAheadBuffer> FReadAhead;
  uint8_t FReadAheadMode = 0;
  bool FReadAheadEnabled = false;
  int32_t FReadAheadCount = dsbuf::DefaultReadAheadCount;
  // The record the pending blob values belong to (0: a new record).
  uint32_t FBlobOwner = 0;
  // The next bracket counts as a change of the table whatever the header says.
  bool FCachesStale = false;
  bool FBracketDeferred = false;
  // ReadOnly as the caller set it; opening may raise it for a read-only connection.
  bool FReadOnlyAsSet = false;
};
