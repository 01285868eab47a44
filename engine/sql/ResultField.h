// The columns of a result set. A column's value lives in its slot of the current row: a
// 2-byte null indicator (0 null, 0xFFFF present) followed by the value, little-endian:
//   ttString   DataSize bytes of text, zero-filled (one pad byte when DataSize is odd)
//   ttFloat    8-byte double      ttInteger  4-byte signed      ttBoolean  2 bytes, 1 or 0
// A text of DataSize bytes fills its slot without a terminating zero; it is read back bounded
// by the slot. A column reads as null until something is written to it in that row.
// The base class refuses every conversion ("Cannot read field as string", ...); each typed
// column provides the ones that make sense for its type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ExprType.h"
#include "engine/sql/ResultSource.h"

class TResultSet;
class TmrFields;

// Slot sizes of the result row.
constexpr int32_t kResultRowHeaderSize = 4;
constexpr int32_t kNullIndicatorSize = 2;
constexpr uint16_t kNullIndicatorNull = 0;
constexpr uint16_t kNullIndicatorPresent = 0xFFFF;
constexpr uint16_t kFloatValueSize = 8;
constexpr uint16_t kIntegerValueSize = 4;
constexpr uint16_t kBooleanValueSize = 2;

class TmrField {
 public:
  TmrField(TmrFields* fields, int32_t fieldNo) : FieldNo(fieldNo), FFields(fields) {}
  virtual ~TmrField() = default;
  TmrField(const TmrField&) = delete;
  TmrField& operator=(const TmrField&) = delete;

  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual int32_t AsInteger() const;
  virtual void SetAsInteger(int32_t value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  // Stores the type's empty value (empty text, 0, false): the column is no longer null.
  virtual void Clear() = 0;

  bool IsNull() const;
  // The display width: the source field's size for character fields, its data size for
  // others, DataSize without a source field.
  int32_t ColWidth() const;
  TResultSet* ResultSet() const;

  std::string FieldName;
  std::string ColumnExpr;
  TExprType DataType = ttString;
  uint16_t DataSize = 0;
  int32_t Offset = 0;
  bool IsPlainField = false;
  TResultSourceField* SourceField = nullptr;  // not owned
  uint16_t CastType = 0;
  uint16_t CastLen = 0;
  bool UseDisplayLabel = false;
  int32_t FieldNo;
  int32_t BufferOffset = 0;

 protected:
  // The value's DataSize bytes in the current row; false when null or without a row.
  bool ReadRaw(uint8_t* dest) const;
  // Stores DataSize bytes and marks the value present; nothing without a current row.
  void WriteRaw(const uint8_t* src);

 private:
  TmrFields* FFields;
};

class TmrStringField : public TmrField {
 public:
  using TmrField::TmrField;
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  void Clear() override { SetAsString(""); }
};

class TmrFloatField : public TmrField {
 public:
  using TmrField::TmrField;
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override;
  void Clear() override { SetAsFloat(0); }
};

class TmrIntegerField : public TmrField {
 public:
  using TmrField::TmrField;
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override;
  void Clear() override { SetAsInteger(0); }
};

class TmrBooleanField : public TmrField {
 public:
  using TmrField::TmrField;
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  void Clear() override { SetAsBoolean(false); }
};

// The ordered, owning list of a result set's columns.
class TmrFields {
 public:
  explicit TmrFields(TResultSet* resultSet) : FResultSet(resultSet) {}
  TmrFields(const TmrFields&) = delete;
  TmrFields& operator=(const TmrFields&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TmrField* Items(int32_t index) const;  // 0-based; EListError outside
  // The first column whose FieldName, or failing that whose ColumnExpr, equals name without
  // regard to case; nullptr when none.
  TmrField* FindField(const std::string& name) const;
  // As FindField; raises EMiraError "Field %s was not found".
  TmrField* FieldByName(const std::string& name) const;
  void Delete(int32_t index);
  void Clear() { FItems.clear(); }
  TmrField* Add(std::unique_ptr<TmrField> field);
  TResultSet* ResultSet() const { return FResultSet; }

 private:
  TResultSet* FResultSet;
  std::vector<std::unique_ptr<TmrField>> FItems;
};
