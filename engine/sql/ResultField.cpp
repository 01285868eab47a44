/*
 * Reads and writes a result-set column's typed slot in the current row, and converts between the
 * four access types. Each typed column reaches its bytes through ReadRaw and WriteRaw, which go
 * through the owning TmrFields to the TResultSet. Bytes are decoded and encoded little-endian, and
 * a conversion to a foreign type goes through the column's own accessor. A null column, or one
 * with no current row, reads as its type's empty value, and the string form of a non-string column
 * reads as empty text. TmrFields owns the columns and finds them by index or by name.
 */
#include "engine/sql/ResultField.h"

#include "engine/sql/MiraError.h"
#include "engine/sql/ResultSet.h"
#include "engine/sql/ValueText.h"
#include "engine/storage/LittleEndian.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/NumberText.h"

using namespace value_text;

namespace {

// Folds only ASCII a to z to upper case, and every other byte must match exactly: "Name" equals
// "NAME", while "Names" and "Name" already differ by length.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) {
      return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

// The base refuses every conversion.
std::string TmrField::AsString() const {
  // A typed column that does not override an accessor falls through to these, so a boolean column
  // read as float raises "Cannot read field as float".
  throw EMiraError("Cannot read field as string");
}
void TmrField::SetAsString(const std::string&) {
  throw EMiraError("Cannot assign field as string");
}
double TmrField::AsFloat() const {
  throw EMiraError("Cannot read field as float");
}
void TmrField::SetAsFloat(double) {
  throw EMiraError("Cannot assign field as float");
}
int32_t TmrField::AsInteger() const {
  throw EMiraError("Cannot read field as integer");
}
void TmrField::SetAsInteger(int32_t) {
  throw EMiraError("Cannot assign field as integer");
}
bool TmrField::AsBoolean() const {
  throw EMiraError("Cannot read field as boolean");
}
void TmrField::SetAsBoolean(bool) {
  throw EMiraError("Cannot assign field as boolean");
}

// The set is found through the owning list given at construction; the column holds no pointer of
// its own to the set.
TResultSet* TmrField::ResultSet() const {
  return FFields->ResultSet();
}

// The set also answers false when there is no current row, so IsNull alone does not tell a null
// value from a missing row.
bool TmrField::IsNull() const {
  return ResultSet()->IsNull(*this);
}

// For a character source field of Size 30 this gives 30, for an integer source field its DataSize,
// and for a computed float column with no source field its own DataSize of 8.
int32_t TmrField::ColWidth() const {
  if (SourceField == nullptr) return DataSize;
  return SourceField->IsCharacterField() ? SourceField->Size() : SourceField->DataSize();
}

bool TmrField::ReadRaw(uint8_t* dest) const {
  return ResultSet()->ReadValue(*this, dest);
}

void TmrField::WriteRaw(const uint8_t* src) {
  ResultSet()->WriteValue(*this, src);
}

// Strings.
std::string TmrStringField::AsString() const {
  // The slot is read into a buffer of exactly DataSize bytes and turned into text bounded by that
  // size, since a full slot has no terminating zero; null gives empty text.
  ValueBuffer raw(DataSize);
  return ReadRaw(raw.Data()) ? ReadSlotText(raw.Data(), raw.Size()) : std::string();
}

void TmrStringField::SetAsString(const std::string& value) {
  ValueBuffer raw(DataSize);
  // The whole DataSize buffer is written back, so every byte of the slot is replaced and not only
  // the text's length.
  WriteSlotText(raw.Data(), raw.Size(), value);
  WriteRaw(raw.Data());
}

double TmrStringField::AsFloat() const {
  // Parsed with the engine's own decimal separator, not the locale's.
  return platform::StrToFloat(AsString(), kDecimalSeparator);
}

void TmrStringField::SetAsFloat(double value) {
  SetAsString(FromFloat(value));
}

int32_t TmrStringField::AsInteger() const {
  return platform::StrToInt(AsString());
}

void TmrStringField::SetAsInteger(int32_t value) {
  SetAsString(std::to_string(value));
}

bool TmrStringField::AsBoolean() const {
  std::string text = AsString();
  // Only the first character counts: "Yes", "true", "t" and "y" read true, while "No", "1" and
  // empty text read false.
  return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
}

void TmrStringField::SetAsBoolean(bool value) {
  SetAsString(FromBoolean(value));
}

// Floats.
double TmrFloatField::AsFloat() const {
  uint8_t raw[kFloatValueSize];
  // A null column or a missing row reads as 0.0, and the 8 bytes are decoded little-endian
  // whatever the host order.
  return ReadRaw(raw) ? le::GetDouble(raw) : 0.0;
}

void TmrFloatField::SetAsFloat(double value) {
  uint8_t raw[kFloatValueSize];
  le::PutDouble(raw, value);
  WriteRaw(raw);
}

std::string TmrFloatField::AsString() const {
  // IsNull is tested first because AsFloat turns null into 0.0, which would otherwise print as a
  // number; the integer and boolean columns do the same.
  return IsNull() ? std::string() : FromFloat(AsFloat());
}

void TmrFloatField::SetAsString(const std::string& value) {
  SetAsFloat(ToFloat(value));
}

int32_t TmrFloatField::AsInteger() const {
  // A null value arrives here as 0.0 and so gives 0.
  return RoundToInteger(AsFloat());
}

void TmrFloatField::SetAsInteger(int32_t value) {
  // Stored as a double, which holds every int32 value exactly.
  SetAsFloat(value);
}

// Integers.
int32_t TmrIntegerField::AsInteger() const {
  uint8_t raw[kIntegerValueSize];
  // Stored unsigned and cast back, so -1 written as bytes FF FF FF FF reads again as -1; null
  // reads as 0.
  return ReadRaw(raw) ? static_cast<int32_t>(le::GetU32(raw)) : 0;
}

void TmrIntegerField::SetAsInteger(int32_t value) {
  uint8_t raw[kIntegerValueSize];
  le::PutU32(raw, static_cast<uint32_t>(value));
  WriteRaw(raw);
}

std::string TmrIntegerField::AsString() const {
  return IsNull() ? std::string() : std::to_string(AsInteger());
}

void TmrIntegerField::SetAsString(const std::string& value) {
  SetAsInteger(ToInteger(value));
}

double TmrIntegerField::AsFloat() const {
  return AsInteger();
}

void TmrIntegerField::SetAsFloat(double value) {
  // The double passes through RoundToInteger before it is stored in the 4-byte slot.
  SetAsInteger(RoundToInteger(value));
}

// Booleans.
bool TmrBooleanField::AsBoolean() const {
  uint8_t raw[kBooleanValueSize];
  // Any nonzero 2-byte value reads true, and the && makes a null or row-less column read false
  // without decoding the buffer.
  return ReadRaw(raw) && le::GetU16(raw) != 0;
}

void TmrBooleanField::SetAsBoolean(bool value) {
  uint8_t raw[kBooleanValueSize];
  le::PutU16(raw, value ? 1 : 0);
  WriteRaw(raw);
}

std::string TmrBooleanField::AsString() const {
  return IsNull() ? std::string() : FromBoolean(AsBoolean());
}

void TmrBooleanField::SetAsString(const std::string& value) {
  SetAsBoolean(ToBoolean(value));
}

// The list.
TmrField* TmrFields::Items(int32_t index) const {
  // The index is 0-based, unlike FieldNo, which AddField numbers from 1.
  if (index < 0 || index >= Count()) throw EListError("List Index Error!");
  return FItems[index].get();
}

// Every FieldName is tried before any ColumnExpr, so a name match wins even later in the list:
// with columns (FieldName "A", ColumnExpr "B") then (FieldName "B"), looking up "b" returns the
// second.
TmrField* TmrFields::FindField(const std::string& name) const {
  for (const auto& f : FItems)
    if (SameTextIgnoringCase(f->FieldName, name)) return f.get();
  for (const auto& f : FItems)
    if (SameTextIgnoringCase(f->ColumnExpr, name)) return f.get();
  return nullptr;
}

TmrField* TmrFields::FieldByName(const std::string& name) const {
  TmrField* f = FindField(name);
  if (f == nullptr) throw EMiraError(Format("Field %s was not found", {name}));
  return f;
}

// Later columns move down one index, but their FieldNo and the row layout stay unchanged.
void TmrFields::Delete(int32_t index) {
  if (index < 0 || index >= Count()) throw EListError("List Index Error!");
  FItems.erase(FItems.begin() + index);
}

// The list takes ownership; the returned pointer stays valid until that column is deleted or the
// list is cleared.
TmrField* TmrFields::Add(std::unique_ptr<TmrField> field) {
  FItems.push_back(std::move(field));
  return FItems.back().get();
}
