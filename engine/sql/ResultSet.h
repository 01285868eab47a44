// Result sets: the rows a statement produces, each RecordSize bytes (little-endian):
//   header  4 bytes  source reference: 0 none, > 0 a bookmark of the row's source record in
//                    SourceDataSet, -2 marked for removal during DISTINCT
//   then one slot per column, in column order (see ResultField.h)
// A new row is all zeros: no source reference and every column null. Columns are added
// before the first row; removing one later leaves the rows and the other offsets alone.
// Rows are never copied for sorting: only their order is rearranged.
//
// TMemResultSet keeps each row in its own heap block. TFileResultSet keeps them in a mapped
// temporary file "~mr..." that grows as rows are added, with one row buffer: reading a row
// copies it into the buffer, and a change is written back to the file at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ExprType.h"
#include "engine/sql/MemMapFile.h"
#include "engine/sql/ResultField.h"
#include "engine/sql/ResultSource.h"

class TmrSortList;

// Type codes of a column CAST (the SQL type keywords' token numbers).
constexpr uint16_t kCastChar = 343;
constexpr uint16_t kCastInteger = 344;
constexpr uint16_t kCastBoolean = 345;
constexpr uint16_t kCastDate = 346;
constexpr uint16_t kCastTime = 347;
constexpr uint16_t kCastDateTime = 348;
constexpr uint16_t kCastFloat = 349;
constexpr uint16_t kCastMoney = 355;

class TResultSet {
 public:
  TResultSet();
  virtual ~TResultSet();
  TResultSet(const TResultSet&) = delete;
  TResultSet& operator=(const TResultSet&) = delete;

  TmrFields& Fields() { return *FFields; }
  int32_t RecNo() const { return FRecNo; }
  // The same value does nothing; outside 1..RecordCount raises EMiraError "Recno out of range".
  void SetRecNo(int32_t value);
  int32_t RecordSize() const { return FRecordSize; }
  TResultSourceDataSet* SourceDataSet = nullptr;  // not owned

  // Adds a column at the end of the row. A CastType replaces the type (CHAR string, INTEGER
  // integer, BOOLEAN boolean, DATE, TIME, DATETIME, FLOAT and MONEY float). A string keeps
  // DataSize; a CHAR cast of a value that is no string arrives with DataSize 0 and takes
  // CastLen, so that the column holds the text the cast makes. Raises EMiraError once the set
  // holds rows.
  TmrField* AddField(const std::string& fieldName, const std::string& columnExpr,
                     bool useDisplayLabel, uint16_t castLen, uint16_t castType, bool isPlainField,
                     TResultSourceField* sourceField, uint16_t dataSize, TExprType dataType);

  // Copies the column's DataSize bytes of the current row; false when null or without a row.
  virtual bool ReadValue(const TmrField& field, uint8_t* dest);
  // Stores DataSize bytes and marks the column present; nothing without a row or source.
  virtual void WriteValue(const TmrField& field, const uint8_t* src);
  // False without a current row.
  virtual bool IsNull(const TmrField& field);
  virtual int32_t RecordCount() const = 0;
  // Puts the rows in the order of a sorted list whose records name every row exactly once
  // (by its 1-based number); raises EMiraError when the list does not.
  virtual void SortByList(TmrSortList& sortList);
  // Frees the rows and the bookmarks they hold.
  virtual void ClearRows() = 0;
  // Appends a zero row and makes it current.
  virtual void Insert() = 0;
  // Removes the current row (releasing its bookmark); the next row becomes current, or the
  // new last one.
  virtual void Delete();
  // Removes every column and row.
  virtual void Clear() = 0;
  virtual void SetSourceRecNo(int32_t value);
  virtual int32_t GetSourceRecNo();
  virtual void ReleaseSourceBookmark();

 protected:
  bool HasCurrentRow() const { return FRecNo >= 1 && FRecNo <= RecordCount(); }
  // The current row's bytes, nullptr without one. Changes are made in place and then
  // reported through RowChanged.
  virtual uint8_t* ActiveRow() = 0;
  virtual void RowChanged(int32_t /*offset*/, int32_t /*length*/) {}
  // The bytes of row index (0-based), valid until the next change of the set.
  virtual const uint8_t* RowBytes(int32_t index) = 0;
  virtual void RemoveRow(int32_t index) = 0;
  // Row p of the new order is row order[p] of the old one.
  virtual void ApplyOrder(const std::vector<int32_t>& order) = 0;
  // Frees the bookmarks that the rows hold (for ClearRows and Clear).
  void ReleaseAllBookmarks();
  void RemoveAllFields();
  // A column of another set would reach outside this set's rows.
  void CheckSlot(const TmrField& field) const;

  int32_t FRecNo = -1;

 private:
  std::unique_ptr<TmrFields> FFields;
  int32_t FRecordSize = kResultRowHeaderSize;
};

class TMemResultSet : public TResultSet {
 public:
  ~TMemResultSet() override;
  int32_t RecordCount() const override { return static_cast<int32_t>(FRows.size()); }
  void ClearRows() override;
  void Insert() override;
  void Clear() override;

 protected:
  uint8_t* ActiveRow() override;
  const uint8_t* RowBytes(int32_t index) override { return FRows[index].get(); }
  void RemoveRow(int32_t index) override;
  void ApplyOrder(const std::vector<int32_t>& order) override;

 private:
  std::vector<std::unique_ptr<uint8_t[]>> FRows;
};

class TFileResultSet : public TResultSet {
 public:
  // Creates the temporary file; raises EMiraError (see TMemMapFile) when it cannot.
  explicit TFileResultSet(int64_t mapFileSize = kDefaultMapFileSize);
  ~TFileResultSet() override;
  int32_t RecordCount() const override { return static_cast<int32_t>(FPositions.size()); }
  void ClearRows() override;
  // Raises EMiraError once the set has been cleared: its file is gone.
  void Insert() override;
  // Also closes and deletes the file.
  void Clear() override;
  const std::string& FileName() const { return FFileName; }

 protected:
  uint8_t* ActiveRow() override;
  void RowChanged(int32_t offset, int32_t length) override;
  const uint8_t* RowBytes(int32_t index) override;
  void RemoveRow(int32_t index) override;
  void ApplyOrder(const std::vector<int32_t>& order) override;

 private:
  void CloseFile();

  std::string FFileName;
  std::unique_ptr<TMemMapFile> FFile;
  std::vector<int64_t> FPositions;
  std::vector<uint8_t> FBuffer;
  int32_t FLoaded = -1;  // the row index whose bytes FBuffer holds
};
