// A tiny dataset over rows kept in memory, implementing the framework's record protocol as
// plainly as possible, so that the framework's own behaviour can be tested through it.
//
// Rows keep their order of insertion (an insert goes before the record it was made on).
// Every row has an id that is never reused; a bookmark is that id. A record buffer holds
// each column as a null byte and its native value, then the calculated-fields area, then
// the row id and the bookmark flag. Blob columns live beside the rows; a blob written while
// editing waits in the dataset until the record is posted. The first column serves as the
// key for SetKey / GotoKey. OnFilterRecord filters when Filtered is set.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"

class TMemoryDataSet : public TDataSet {
 public:
  struct TColumn {
    std::string Name;
    TFieldType Type;
    int Size;
    bool Required;
  };
  struct TRow {
    int32_t Id;
    std::vector<uint8_t> Data;
    std::map<int, std::string> Blobs;
  };

  TMemoryDataSet() = default;
  ~TMemoryDataSet() override;

  void AddColumn(const std::string& name, TFieldType type, int size = 0, bool required = false);
  bool ReadOnly = false;

  // The stored rows, for checking and for changes made "by someone else".
  std::vector<TRow>& Rows() { return FRows; }
  // Appends a row of values (one per column, null allowed) behind the dataset's back.
  void AddRow(const std::vector<Variant>& values);
  // A stored value as text ("" for null), by row position and column name.
  std::string StoredText(int row, const std::string& column) const;

  void SetFiltered(bool value) override;
  void SetOnFilterRecord(TFilterRecordEvent handler) override;

  // Counters of protocol calls, for tests that check what the framework asked for.
  int EditCalls = 0;
  int PostCalls = 0;
  int GetRecordCalls = 0;
  // Thrown from InternalPost when set (a failing store).
  std::function<void()> PostFailure;

  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  void SetRecNo(int value) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;

  using TDataSet::ActiveRecordIndex;
  using TDataSet::BufferedRecordCount;

 protected:
  TRecordBufferPtr AllocRecordBuffer() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return FOpen; }
  void InternalInitFieldDefs() override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  void InternalFirst() override { FCursor = -1; }
  void InternalLast() override { FCursor = static_cast<int>(FRows.size()); }
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const void* bookmark) override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalInsert() override { FPendingBlobs.clear(); }
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override { FPendingBlobs.clear(); }
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  bool GetCanModify() override { return !ReadOnly; }
  int GetRecordCount() override;
  int GetRecNo() override;

  void InternalSetKey(bool clearKey) override;
  bool InternalGotoKey(bool nearest) override;
  void InternalCancelKey() override { FKeyBuffer = FSavedKey; }

 private:
  class TBlobWriter;

  int ColumnOffset(int column) const { return FOffsets[static_cast<size_t>(column)]; }
  int ColumnSize(int column) const;
  int InfoOffset() const { return FRecordSize + CalcFieldsSize(); }
  int32_t IdOf(TRecordBuffer buffer) const;
  int IndexOfId(int32_t id) const;
  bool Accepts(int row);
  void Fill(TRecordBuffer buffer, int row);
  // The buffer that field values go to and come from in the current state.
  TRecordBuffer StateBuffer();
  // Stores a new row made of the buffer at position (FRows.size() appends).
  void StoreNewRow(TRecordBuffer buffer, int position);
  void CommitBlob(TField* field, std::string value);

  std::vector<TColumn> FColumns;
  std::vector<int> FOffsets;
  int FRecordSize = 0;
  std::vector<TRow> FRows;
  int32_t FNextId = 1;
  int FCursor = -1;
  bool FOpen = false;
  std::vector<uint8_t> FFilterBuffer;
  std::vector<uint8_t> FKeyBuffer;
  std::vector<uint8_t> FSavedKey;
  std::map<int, std::string> FPendingBlobs;
};
