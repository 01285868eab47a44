/*
 * Implements the CREATE and ALTER TABLE field list, which owns its fields and finds them by SQL
 * name.
 */
#include "engine/sql/StmtDefinitions.h"

#include "engine/sql/SqlNames.h"

TCreateField* TCreateFields::Items(int index) const {
  // Null, not an exception, for a bad index.
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<size_t>(index)].get();
}

TCreateField* TCreateFields::Add(const std::string& fieldName, int32_t fieldType, int32_t precision,
                                 int32_t scale, int32_t size, int32_t blobType, bool mustDrop) {
  auto field = std::make_unique<TCreateField>(this);
  field->FieldName = fieldName;
  field->FieldType = fieldType;
  field->Precision = precision;
  field->Scale = scale;
  field->Size = size;
  field->BlobType = blobType;
  field->MustDrop = mustDrop;
  FItems.push_back(std::move(field));
  return FItems.back().get();
}

int TCreateFields::IndexOf(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameSqlName(FItems[static_cast<size_t>(i)]->FieldName, name)) return i;
  return -1;
}

int TCreateFields::IndexOfAction(const std::string& name, bool mustDrop) const {
  for (int i = 0; i < Count(); ++i) {
    const TCreateField& f = *FItems[static_cast<size_t>(i)];
    // The drop flag must match too, so an ALTER TABLE that drops and adds the same field finds
    // each action on its own.
    if (f.MustDrop == mustDrop && SameSqlName(f.FieldName, name)) return i;
  }
  return -1;
}
