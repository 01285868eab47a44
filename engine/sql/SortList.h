// Sort lists: fixed-width key records, each standing for one row of a result set. A record
// is a 4-byte signed header (the 1-based number of the row it stands for) followed by the
// key values without null indicators, little-endian:
//   ttString  Size + 1 bytes of text, zero-filled   ttFloat  8-byte double
//   ttInteger 4-byte signed                          ttBoolean 2 bytes, 1 or 0
// A sorted list puts its result set in order (TResultSet::SortByList); IsEqual compares the
// key bytes of two records for grouping and DISTINCT.
//
// Sorting orders by the keys in turn: strings by their bytes (case-sensitive), numbers by
// value, false below true, each key reversed when Descending. Records whose earlier keys
// read as the same text (as AsString shows them, so 0.30000000000000004 and 0.3 alike) are
// ordered by the next key. The sort is stable: records equal in every key keep their order.
// It moves record pointers or file positions, never records.
//
// TMemSortList keeps each record in its own heap block; TFileSortList keeps them in a mapped
// temporary file with one record buffer, new records always behind every byte ever written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ExprType.h"
#include "engine/sql/MemMapFile.h"

class TmrSortList;
class TSrtFields;

constexpr int32_t kSortRecordHeaderSize = 4;

// One key of a sort record. The base reads 0, false or the empty text and ignores writes;
// each typed key reads and writes its own type and its text, as the result fields do. Without
// a current record a key reads as empty.
class TSrtField {
 public:
  explicit TSrtField(TSrtFields* fields) : FFields(fields) {}
  virtual ~TSrtField() = default;
  TSrtField(const TSrtField&) = delete;
  TSrtField& operator=(const TSrtField&) = delete;

  virtual std::string AsString() const { return std::string(); }
  virtual void SetAsString(const std::string&) {}
  virtual double AsFloat() const { return 0; }
  virtual void SetAsFloat(double) {}
  virtual int32_t AsInteger() const { return 0; }
  virtual void SetAsInteger(int32_t) {}
  virtual bool AsBoolean() const { return false; }
  virtual void SetAsBoolean(bool) {}

  TmrSortList* SortList() const;

  TExprType DataType = ttString;
  int32_t DataSize = 0;
  int32_t Offset = 0;
  bool Descending = false;

 protected:
  // The key's DataSize bytes in the current record; false without one.
  bool ReadRaw(uint8_t* dest) const;
  void WriteRaw(const uint8_t* src);

 private:
  TSrtFields* FFields;
};

class TSrtStringField : public TSrtField {
 public:
  using TSrtField::TSrtField;
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
};

class TSrtFloatField : public TSrtField {
 public:
  using TSrtField::TSrtField;
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
};

class TSrtIntegerField : public TSrtField {
 public:
  using TSrtField::TSrtField;
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override;
};

class TSrtBooleanField : public TSrtField {
 public:
  using TSrtField::TSrtField;
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
};

// The ordered, owning list of a sort list's keys.
class TSrtFields {
 public:
  explicit TSrtFields(TmrSortList* sortList) : FSortList(sortList) {}
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TSrtField* Items(int32_t index) const;  // 0-based; EListError outside
  TSrtField* Add(std::unique_ptr<TSrtField> field);
  void Clear() { FItems.clear(); }
  TmrSortList* SortList() const { return FSortList; }

 private:
  TmrSortList* FSortList;
  std::vector<std::unique_ptr<TSrtField>> FItems;
};

class TmrSortList {
 public:
  TmrSortList();
  virtual ~TmrSortList();
  TmrSortList(const TmrSortList&) = delete;
  TmrSortList& operator=(const TmrSortList&) = delete;

  TSrtFields& Fields() { return *FFields; }
  int32_t RecNo() const { return FRecNo; }
  // Outside 1..Count raises EMiraError "Recno out of range".
  void SetRecNo(int32_t value);
  int32_t RecordSize() const { return FRecordSize; }

  // Appends a key: a string key holds size characters. Raises EMiraError once the list holds
  // records.
  TSrtField* AddField(TExprType dataType, int32_t size, bool descending);

  // The current record, nullptr when RecNo is outside 1..Count.
  virtual uint8_t* ActiveBuffer() = 0;
  // Copies the key's DataSize bytes of the current record; false without one.
  bool ReadKey(const TSrtField& field, uint8_t* dest);
  void WriteKey(const TSrtField& field, const uint8_t* src);
  void SetSourceRecNo(int32_t value);
  int32_t GetSourceRecNo();
  virtual int32_t Count() const = 0;
  // Appends a zero record and makes it current.
  virtual void Insert() = 0;
  // Swaps records i and j (1-based).
  virtual void Exchange(int32_t i, int32_t j) = 0;
  // Removes every record and key.
  virtual void Clear();

  // The key bytes of records a and b (1-based) are equal; their headers do not count.
  bool IsEqual(int32_t a, int32_t b);
  void Sort();

 protected:
  // The current record changed at [offset, offset + length).
  virtual void RecordChanged(int32_t /*offset*/, int32_t /*length*/) {}
  // The bytes of record index (0-based), valid until the next change of the list.
  virtual const uint8_t* RecordBytes(int32_t index) = 0;
  // Record p of the new order is record order[p] of the old one.
  virtual void ApplyOrder(const std::vector<int32_t>& order) = 0;
  void CheckIndex(int32_t recNo) const;
  // A key of another list would reach outside this list's records.
  void CheckKey(const TSrtField& field) const;

  int32_t FRecNo = -1;

 private:
  std::unique_ptr<TSrtFields> FFields;
  int32_t FRecordSize = kSortRecordHeaderSize;
};

class TMemSortList : public TmrSortList {
 public:
  uint8_t* ActiveBuffer() override;
  int32_t Count() const override { return static_cast<int32_t>(FRecords.size()); }
  void Insert() override;
  void Exchange(int32_t i, int32_t j) override;
  void Clear() override;

 protected:
  const uint8_t* RecordBytes(int32_t index) override { return FRecords[index].get(); }
  void ApplyOrder(const std::vector<int32_t>& order) override;

 private:
  std::vector<std::unique_ptr<uint8_t[]>> FRecords;
};

class TFileSortList : public TmrSortList {
 public:
  // Creates the temporary file; raises EMiraError (see TMemMapFile) when it cannot.
  explicit TFileSortList(int64_t mapFileSize = kDefaultMapFileSize);
  ~TFileSortList() override;
  uint8_t* ActiveBuffer() override;
  int32_t Count() const override { return static_cast<int32_t>(FPositions.size()); }
  void Insert() override;
  void Exchange(int32_t i, int32_t j) override;
  // Keeps the file; records inserted afterwards go behind every byte written before.
  void Clear() override;
  const std::string& FileName() const { return FFileName; }
  const TMemMapFile& File() const { return *FFile; }

 protected:
  void RecordChanged(int32_t offset, int32_t length) override;
  const uint8_t* RecordBytes(int32_t index) override;
  void ApplyOrder(const std::vector<int32_t>& order) override;

 private:
  std::string FFileName;
  std::unique_ptr<TMemMapFile> FFile;
  std::vector<int64_t> FPositions;
  std::vector<uint8_t> FBuffer;
  int32_t FLoaded = -1;  // the record index whose bytes FBuffer holds
};
