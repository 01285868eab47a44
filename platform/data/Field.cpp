/*
 * Implements the base field. The identity setters require the owning dataset to be inactive. Reads
 * go through GetData and writes through SetData, which forward to the dataset's GetFieldData and
 * SetFieldData. Validation briefly redirects reads to a pending native value. Every typed getter
 * and setter here raises an access error that names the field and the requested kind, so
 * subclasses override only the kinds they support. AsVariant and SetAsVariant dispatch on the
 * field type or the variant type to those typed accessors, and Assign and the text methods build
 * on them.
 */
#include "platform/data/Field.h"

#include <cstring>
#include <utility>

#include "platform/Format.h"
#include "platform/data/DataSet.h"
#include "platform/data/DbConsts.h"
#include "platform/data/FieldData.h"

using namespace dbconsts;

TField::TField(TFieldType dataType, std::string fieldName, int size)
    : FFieldName(std::move(fieldName)), FDataType(dataType), FSize(size) {}

TField::~TField() = default;

// A rename inside a dataset is refused while the dataset is active, and refused when another field
// already has the name under FindField's case-insensitive match. Renaming to the field's own name
// in another case passes, because the field found is this one.
void TField::SetFieldName(const std::string& name) {
  if (FDataSet != nullptr) {
    FDataSet->CheckInactive();
    const TField* other = FDataSet->FindField(name);
    if (other != nullptr && other != this) DatabaseError(Format(SDuplicateFieldName, {name}));
  }
  FFieldName = name;
}

void TField::SetFieldKind(TFieldKind kind) {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  FFieldKind = kind;
}

void TField::SetSize(int size) {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  FSize = size;
}

int TField::DataSize() const {
  return fielddata::DataSize(FDataType, FSize);
}

int TField::Index() const {
  return FDataSet != nullptr ? FDataSet->Fields().IndexOf(this) : -1;
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
  if (FLookupDataSet != nullptr) RemoveFreeNotification(FLookupDataSet);
  FLookupDataSet = dataSet;
  if (dataSet != nullptr) FreeNotification(dataSet);
}

void TField::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component == FLookupDataSet) FLookupDataSet = nullptr;
}

// While OnValidate runs, reads see the pending value. A null pending buffer means the new value is
// null, so GetData answers false. Otherwise DataSize() bytes are copied, and outside validation
// the dataset answers.
bool TField::GetData(void* buffer) const {
  if (FIsValidating) {
    if (FValidating == nullptr) return false;
    if (buffer != nullptr) std::memcpy(buffer, FValidating, static_cast<size_t>(DataSize()));
    return true;
  }
  if (FDataSet == nullptr) DatabaseError(Format(SFieldNoDataSet, {DisplayName()}));
  return FDataSet->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
  // CheckCanModify raises when there is no dataset, so FDataSet is non-null once SetFieldData is
  // reached.
  CheckCanModify();
  FDataSet->SetFieldData(this, buffer);
}

// With no handler nothing is redirected. The flags are reset on both the throw path and the normal
// path, so a refused value is never seen by later reads.
void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  FValidating = buffer;
  FIsValidating = true;
  try {
    OnValidate(*this);
  } catch (...) {
    FIsValidating = false;
    FValidating = nullptr;
    throw;
  }
  FIsValidating = false;
  FValidating = nullptr;
}

void TField::CheckCanModify() const {
  if (FDataSet == nullptr) DatabaseError(Format(SFieldNoDataSet, {DisplayName()}));
  // Any kind other than fkData counts here, so calculated, lookup and internal-calc fields may be
  // written while the dataset computes calculated fields.
  const bool calculated = FFieldKind != fkData;
  switch (FDataSet->State()) {
    case dsEdit:
    case dsInsert:
      if (ReadOnly) DatabaseError(Format(SFieldReadOnly, {DisplayName()}));
      return;
    case dsSetKey:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      return;
    case dsCalcFields:
      if (calculated) return;
      DatabaseError(SNotEditing);
    default:
      DatabaseError(SNotEditing);
  }
}

bool TField::CanModify() const {
  return !ReadOnly && FFieldKind == fkData && FDataSet != nullptr && FDataSet->CanModify();
}

bool TField::IsNull() const {
  // GetData with no buffer only reports whether a value is present.
  return !GetData(nullptr);
}

void TField::AccessError(const char* typeName) const {
  DatabaseError(Format(SFieldAccessError, {DisplayName(), typeName}));
}

void TField::RangeError(const std::string& value, const std::string& min,
                        const std::string& max) const {
  DatabaseError(Format(SFieldRangeError, {value, DisplayName(), min, max}));
}

std::string TField::AsString() const {
  AccessError("String");
}
void TField::SetAsString(const std::string&) {
  AccessError("String");
}
int64_t TField::AsInteger() const {
  AccessError("Integer");
}
void TField::SetAsInteger(int64_t) {
  AccessError("Integer");
}
double TField::AsFloat() const {
  AccessError("Float");
}
void TField::SetAsFloat(double) {
  AccessError("Float");
}
TDateTime TField::AsDateTime() const {
  AccessError("DateTime");
}
void TField::SetAsDateTime(TDateTime) {
  AccessError("DateTime");
}
bool TField::AsBoolean() const {
  AccessError("Boolean");
}
void TField::SetAsBoolean(bool) {
  AccessError("Boolean");
}

Variant TField::AsVariant() const {
  // Null is answered first, so the typed getters below are only asked for present values.
  if (IsNull()) return Variant::Null();
  switch (FDataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
      return Variant(static_cast<long long>(AsInteger()));
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return Variant(AsFloat());
    case ftBoolean:
      return Variant(AsBoolean());
    case ftDate:
    case ftTime:
    case ftDateTime:
      return Variant::FromDateTime(AsDateTime());
    default:
      // String kinds and every type without a case above, blobs included, travel as text.
      return Variant(AsString());
  }
}

void TField::SetAsVariant(const Variant& value) {
  // The field converts the value itself, so that a refusal names the field.
  switch (value.VarType()) {
    case varEmpty:
    case varNull:
      // Clear writes nullptr through SetData, so clearing passes the same state and read-only
      // checks as any write.
      Clear();
      break;
    case varBoolean:
      SetAsBoolean(value.AsBoolean());
      break;
    case varInteger:
      SetAsInteger(value.AsInteger());
      break;
    case varDouble:
      SetAsFloat(value.AsFloat());
      break;
    case varDate:
      SetAsDateTime(value.AsDateTime());
      break;
    case varString:
      SetAsString(value.AsString());
      break;
    case varArray:
      AccessError("Array");
  }
}

void TField::Clear() {
  SetData(nullptr);
}

void TField::Assign(const TField& source) {
  if (source.IsNull()) {
    Clear();
  } else if (IsBlob() && source.IsBlob()) {
    SetAsString(source.AsString());
  } else {
    SetAsVariant(source.AsVariant());
  }
}

std::string TField::GetText(bool /*displayText*/) const {
  return AsString();
}

std::string TField::TextOf(bool displayText) const {
  // The handler starts from an empty string, and whatever it leaves replaces GetText entirely, for
  // both display and edit text.
  if (OnGetText) {
    std::string text;
    OnGetText(const_cast<TField&>(*this), text, displayText);
    return text;
  }
  return GetText(displayText);
}

void TField::SetText(const std::string& text) {
  if (OnSetText) {
    OnSetText(*this, text);
  } else {
    SetAsString(text);
  }
}
