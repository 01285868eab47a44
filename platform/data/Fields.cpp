/*
 * Holds a dataset's field objects as an owned list, with lookups by name (ignoring ASCII case), by
 * field number and by pointer. Adding and removing are refused once the dataset is past opening.
 * Adding also refuses a duplicate name and links the field to the dataset.
 */
#include "platform/data/Fields.h"

#include <algorithm>

#include "platform/Collation.h"
#include "platform/Format.h"
#include "platform/data/DataSet.h"
#include "platform/data/DbConsts.h"

using namespace dbconsts;

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return platform::CollateAscii(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), true) == 0;
}

// Fields come and go while the dataset is closed, or while it opens (default fields).
void CheckChangeable(const TDataSet* dataSet) {
  if (dataSet != nullptr && dataSet->State() != dsInactive && dataSet->State() != dsOpening)
    DatabaseError(SDataSetOpen);
}

}  // namespace

TFields::~TFields() {
  Clear();
}

TField& TFields::Add(std::unique_ptr<TField> field) {
  if (!field) DatabaseError("No field to add");
  CheckChangeable(FDataSet);
  if (FindField(field->FieldName()) != nullptr)
    DatabaseError(Format(SDuplicateFieldName, {field->FieldName()}));
  // Sets the back-pointer that the field's GetData, CheckCanModify and Index rely on; friendship
  // allows the write.
  field->FDataSet = FDataSet;
  FList.push_back(std::move(field));
  return *FList.back();
}

void TFields::Remove(TField* field) {
  auto it =
      std::find_if(FList.begin(), FList.end(), [field](const auto& f) { return f.get() == field; });
  // Removing a field that is not in the list does nothing, even on an open dataset.
  if (it == FList.end()) return;
  CheckChangeable(FDataSet);
  FList.erase(it);
}

void TFields::Clear() {
  // Fields go one by one from the end, so that a field's destruction never sees a
  // half-emptied list.
  while (!FList.empty()) FList.pop_back();
}

TField* TFields::FindField(const std::string& name) const {
  for (const auto& field : FList)
    if (SameName(field->FieldName(), name)) return field.get();
  return nullptr;
}

TField* TFields::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  if (field == nullptr) DatabaseError(Format(SFieldNotFound, {name}));
  return field;
}

TField* TFields::FieldByNumber(int fieldNo) const {
  for (const auto& field : FList)
    if (field->FieldKind() == fkData && field->FieldNo() == fieldNo) return field.get();
  return nullptr;
}

int TFields::IndexOf(const TField* field) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i].get() == field) return static_cast<int>(i);
  return -1;
}
