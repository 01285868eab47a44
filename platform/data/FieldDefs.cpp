/*
 * Keeps a dataset's field definitions as an owned list in record order and turns a definition into
 * a field object of the matching class. Each change to a definition or to the list ends in
 * TFieldDefs::Changed. Changed marks the list not updated and tells the dataset through
 * DefChanged, except while the dataset is describing itself. Names compare ignoring ASCII case,
 * both in duplicate checks and in lookups.
 */
#include "platform/data/FieldDefs.h"

#include "platform/Collation.h"
#include "platform/Format.h"
#include "platform/data/BlobFields.h"
#include "platform/data/BooleanField.h"
#include "platform/data/DataSet.h"
#include "platform/data/DateTimeFields.h"
#include "platform/data/DbConsts.h"
#include "platform/data/NumericFields.h"
#include "platform/data/StringField.h"

using namespace dbconsts;

namespace {

// A result of 0 means the names are equal under the case-ignoring comparison.
bool SameName(const std::string& a, const std::string& b) {
  return platform::CollateAscii(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), true) == 0;
}

// Types with no case here, such as ftBCD, ftBytes or ftWideString, yield nullptr, which
// CreateField reports as an unsupported type.
std::unique_ptr<TField> MakeField(TFieldType type, const std::string& name, int size) {
  switch (type) {
    case ftString:
    case ftFixedChar:
      // String and fixed-char fields share one class, and the type is passed along to tell them
      // apart.
      return std::make_unique<TStringField>(name, size, type);
    case ftSmallint:
      return std::make_unique<TSmallintField>(name);
    case ftInteger:
      return std::make_unique<TIntegerField>(name);
    case ftWord:
      return std::make_unique<TWordField>(name);
    case ftAutoInc:
      return std::make_unique<TAutoIncField>(name);
    case ftLargeint:
      return std::make_unique<TLargeintField>(name);
    case ftBoolean:
      return std::make_unique<TBooleanField>(name);
    case ftFloat:
      return std::make_unique<TFloatField>(name);
    case ftCurrency:
      return std::make_unique<TCurrencyField>(name);
    case ftDate:
      return std::make_unique<TDateField>(name);
    case ftTime:
      return std::make_unique<TTimeField>(name);
    case ftDateTime:
      return std::make_unique<TDateTimeField>(name);
    case ftBlob:
    case ftTypedBinary:
      return std::make_unique<TBlobField>(name, type);
    case ftMemo:
    case ftFmtMemo:
      return std::make_unique<TMemoField>(name, type);
    case ftGraphic:
      return std::make_unique<TGraphicField>(name);
    default:
      return nullptr;
  }
}

}  // namespace

TFieldDef::TFieldDef(TFieldDefs* owner, std::string name, TFieldType dataType, int size,
                     bool required)
    : FOwner(owner),
      FName(std::move(name)),
      FDataType(dataType),
      FSize(size),
      FRequired(required) {}

void TFieldDef::Changed() {
  if (FOwner != nullptr) FOwner->Changed();
}

void TFieldDef::SetName(const std::string& name) {
  if (FOwner != nullptr) {
    const int other = FOwner->IndexOf(name);
    // The match may be this definition itself, so changing only the case of its own name is
    // allowed.
    if (other >= 0 && &(*FOwner)[other] != this)
      DatabaseError(Format(SDuplicateFieldDefName, {name}));
  }
  FName = name;
  Changed();
}

void TFieldDef::SetDataType(TFieldType dataType) {
  FDataType = dataType;
  Changed();
}

void TFieldDef::SetSize(int size) {
  FSize = size;
  Changed();
}

void TFieldDef::SetRequired(bool required) {
  FRequired = required;
  Changed();
}

void TFieldDef::SetPrecision(int precision) {
  FPrecision = precision;
  Changed();
}

// The number is found by scanning for this object, so it is 1-based and shifts when an earlier
// definition is deleted. It is 0 without an owner.
int TFieldDef::FieldNo() const {
  if (FOwner == nullptr) return 0;
  for (int i = 0; i < FOwner->Count(); ++i)
    if (&(*FOwner)[i] == this) return i + 1;
  return 0;
}

TField& TFieldDef::CreateField(TDataSet& dataSet) const {
  std::unique_ptr<TField> field = MakeField(FDataType, FName, FSize);
  if (!field) DatabaseError(Format(SFieldUnsupportedType, {FName, FieldTypeName(FDataType)}));
  field->Required = FRequired;
  // Ownership passes to the dataset's TFields, whose Add raises on a duplicate field name or on a
  // dataset that is past opening.
  return dataSet.Fields().Add(std::move(field));
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required) {
  if (IndexOf(name) >= 0) DatabaseError(Format(SDuplicateFieldDefName, {name}));
  FItems.push_back(std::make_unique<TFieldDef>(this, name, dataType, size, required));
  Changed();
  return *FItems.back();
}

void TFieldDefs::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TFieldDefs::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

void TFieldDefs::Assign(const TFieldDefs& source) {
  // Without this return, clearing FItems would destroy the source's own items before they were
  // copied.
  if (&source == this) return;
  FItems.clear();
  for (const auto& def : source.FItems) {
    auto copy = std::make_unique<TFieldDef>(this, def->Name(), def->DataType(), def->Size(),
                                            def->Required());
    // Precision is set directly rather than through SetPrecision, so Changed fires once, after the
    // whole copy.
    copy->FPrecision = def->Precision();
    FItems.push_back(std::move(copy));
  }
  Changed();
}

int TFieldDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameName(FItems[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TFieldDef& TFieldDefs::Find(const std::string& name) const {
  const int index = IndexOf(name);
  if (index < 0) DatabaseError(Format(SFieldDefNotFound, {name}));
  return *FItems[static_cast<size_t>(index)];
}

void TFieldDefs::Update() {
  // The dataset is asked to describe itself only when the definitions are stale and a dataset
  // exists.
  if (!FUpdated && FDataSet != nullptr) FDataSet->InitFieldDefs();
}

void TFieldDefs::Changed() {
  // Describing is the dataset filling its own definitions, which must not flag them as changed.
  if (FDescribing) return;
  FUpdated = false;
  if (FDataSet != nullptr) FDataSet->DefChanged();
}
