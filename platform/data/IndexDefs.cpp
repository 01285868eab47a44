/*
 * Index definitions and the list that owns them, kept in step with their dataset: each setter and
 * Assign on a definition, and each Add, Delete, Clear and Assign that alters the list, ends in
 * TIndexDefs::Changed, which clears Updated and calls the dataset's DefChanged. Update asks the
 * dataset to refill the list through UpdateIndexDefs with FDescribing set. The dataset's own edits
 * during that call therefore neither clear Updated nor call DefChanged back. Lookups by name and
 * by key fields both ignore ASCII case.
 */
#include "platform/data/IndexDefs.h"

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

// Splits on ";", trims spaces (not tabs) and drops empty pieces: " A ; ;b" gives {"A", "b"}, and
// "" or ";" gives nothing.
std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> list;
  size_t start = 0;
  while (start <= names.size()) {
    const size_t end = names.find(';', start);
    std::string name =
        names.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t first = name.find_first_not_of(' ');
    const size_t last = name.find_last_not_of(' ');
    if (first != std::string::npos) list.push_back(name.substr(first, last - first + 1));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return list;
}

}  // namespace

TIndexDef::TIndexDef(TIndexDefs* owner, std::string name, std::string fields, TIndexOptions options)
    : FOwner(owner), FName(std::move(name)), FFields(std::move(fields)), FOptions(options) {}

// A definition with no owner reports to nobody.
void TIndexDef::Changed() {
  if (FOwner != nullptr) FOwner->Changed();
}

void TIndexDef::SetName(const std::string& name) {
  FName = name;
  Changed();
}

void TIndexDef::SetFields(const std::string& fields) {
  FFields = fields;
  Changed();
}

void TIndexDef::SetCaseInsFields(const std::string& fields) {
  FCaseInsFields = fields;
  Changed();
}

void TIndexDef::SetDescFields(const std::string& fields) {
  FDescFields = fields;
  Changed();
}

void TIndexDef::SetOptions(TIndexOptions options) {
  FOptions = options;
  Changed();
}

void TIndexDef::Assign(const TIndexDef& source) {
  FName = source.FName;
  FFields = source.FFields;
  FCaseInsFields = source.FCaseInsFields;
  FDescFields = source.FDescFields;
  FOptions = source.FOptions;
  Changed();
}

// Items are held through unique_ptr, so the returned reference survives later Adds that grow the
// vector.
TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields,
                           TIndexOptions options) {
  FItems.push_back(std::make_unique<TIndexDef>(this, name, fields, options));
  Changed();
  return *FItems.back();
}

// An out-of-range index is ignored and reports no change, as is Clear on an empty list.
void TIndexDefs::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TIndexDefs::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

// Without the self check the clear below would empty the source before it is copied. The copies
// get this list as owner and their fields are set directly, bypassing the setters, so only the
// single Changed at the end reports.
void TIndexDefs::Assign(const TIndexDefs& source) {
  if (&source == this) return;
  FItems.clear();
  for (const auto& def : source.FItems) {
    auto copy = std::make_unique<TIndexDef>(this, "", "", 0);
    copy->FName = def->FName;
    copy->FFields = def->FFields;
    copy->FCaseInsFields = def->FCaseInsFields;
    copy->FDescFields = def->FDescFields;
    copy->FOptions = def->FOptions;
    FItems.push_back(std::move(copy));
  }
  Changed();
}

int TIndexDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameName(FItems[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TIndexDef& TIndexDefs::Find(const std::string& name) const {
  const int index = IndexOf(name);
  if (index < 0) DatabaseError(Format(SIndexNotFound, {name}));
  return *FItems[static_cast<size_t>(index)];
}

// Matches a prefix of each index's key list, in definition order: "name" finds an index on
// "Name;City" but not one on "City;Name". Blank input yields nullptr at once.
TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields, bool caseInsensitive) const {
  const std::vector<std::string> wanted = SplitNames(fields);
  if (wanted.empty()) return nullptr;
  for (const auto& def : FItems) {
    // Without caseInsensitive every index qualifies, case-insensitive ones included.
    if (caseInsensitive && (def->Options() & ixCaseInsensitive) == 0) continue;
    const std::vector<std::string> keys = SplitNames(def->Fields());
    if (keys.size() < wanted.size()) continue;
    bool match = true;
    for (size_t i = 0; i < wanted.size() && match; ++i) match = SameName(keys[i], wanted[i]);
    if (match) return def.get();
  }
  return nullptr;
}

TIndexDef& TIndexDefs::FindIndexForFields(const std::string& fields) const {
  TIndexDef* def = GetIndexForFields(fields, false);
  if (def == nullptr) DatabaseError(Format(SNoIndexForFields, {fields}));
  return *def;
}

// On failure FDescribing is reset and Updated stays false, so the next Update asks again.
void TIndexDefs::Update() {
  if (FUpdated || FDataSet == nullptr) return;
  FDescribing = true;
  try {
    FDataSet->UpdateIndexDefs();
  } catch (...) {
    FDescribing = false;
    throw;
  }
  FDescribing = false;
  FUpdated = true;
}

void TIndexDefs::Changed() {
  if (FDescribing) return;
  FUpdated = false;
  if (FDataSet != nullptr) FDataSet->DefChanged();
}
