/*
 * Checks a proposed table structure against the current field and index definitions and ranks each
 * difference. Field items find the field they continue by SourceName; index items find theirs by
 * the SourceDef pointer. Each item gets a change status and each list keeps the greatest status
 * among its items and the prior definitions it dropped. Every finding is added to the optional
 * log. Fields must be validated before indexes, because an index reads its key fields' statuses.
 * ValidateKeys then rejects missing key fields, oversized keys and keys with too many fields by
 * throwing.
 */
#include "engine/tables/RestructureDefs.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "engine/schema/FieldTypes.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/StringList.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/DbConsts.h"

namespace {

// Indexed by the status value itself, so the order must follow the status constants from
// csUnchanged up to csDataLossPossible.
constexpr const char* StatusTexts[] = {
    "Unchanged Item", "Definition Only Changed",   "New Item",
    "Deleted Item",   "Data Requirements Changed", "Data Loss Possible"};

// Any type whose value lies between ftBlob and ftFmtMemo counts as a blob, so this depends on the
// order of the type constants.
bool IsBlobKind(uint8_t type) {
  return type >= ftBlob && type <= ftFmtMemo;
}

bool IsStringKind(uint8_t type) {
  return type == ftString || type == ftWideString;
}

// Only ASCII letters are folded and bytes of 128 or more must match exactly. For example, "ByName"
// and "BYNAME" are the same, while texts of different length fail at once.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y && !(x < 128 && y < 128 && std::tolower(x) == std::tolower(y))) return false;
  }
  return true;
}

}  // namespace

std::string ChangeStatusText(uint8_t status) {
  // A uint8_t cannot be negative, so this single upper bound keeps the index inside StatusTexts.
  return status <= csDataLossPossible ? StatusTexts[status] : "";
}

// The rules are tried in order and the first match decides. For example, ftFloat to ftInteger
// fails at the integer rule. ftString to ftInteger passes every numeric rule but fails the last
// one, because only one side is a string kind. ftSmallint to ftInteger passes every rule and gives
// false.
bool IncompatibleConversion(uint8_t source, uint8_t target) {
  const auto in = [](uint8_t type, std::initializer_list<uint8_t> set) {
    for (uint8_t t : set) {
      if (t == type) return true;
    }
    return false;
  };
  if (target == ftBoolean && source != ftBoolean) return true;
  if ((target == ftSmallint || target == ftWord) && !in(source, {ftSmallint, ftWord, ftBoolean}))
    return true;
  if ((target == ftInteger || target == ftAutoInc) &&
      in(source, {ftFloat, ftCurrency, ftBCD, ftTime, ftDateTime}))
    return true;
  if ((target == ftCurrency || target == ftBCD) && in(source, {ftFloat, ftTime, ftDateTime}))
    return true;
  // Moving into or out of the blob types is incompatible in either direction.
  if (IsBlobKind(target) != IsBlobKind(source)) return true;
  // ftString and ftWideString are both string kinds, so converting between them is allowed here.
  return IsStringKind(target) != IsStringKind(source);
}

// Names are not trimmed and empty entries are kept. "A;;B" gives "A", "", "B", and "A;" ends with
// an empty name.
std::vector<std::string> SplitFieldList(const std::string& list) {
  std::vector<std::string> names;
  if (list.empty()) return names;
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(';', start);
    names.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return names;
}

// --- Fields. ---

void TRestructureFieldDef::Assign(const TFieldDef& source) {
  Name = source.Name();
  DataType = source.DataType();
  Size = source.Size();
  Precision = source.Precision();
  Required = source.Required();
  // The item continues the field it was copied from; ChangeStatus is left as it was.
  SourceName = source.Name();
}

void TRestructureFieldDef::AssignTo(TFieldDefs& target) const {
  // Only name, type, size, Required and Precision reach the target; SourceName and ChangeStatus
  // stay behind.
  TFieldDef& def = target.Add(Name, static_cast<TFieldType>(DataType), Size, Required);
  def.SetPrecision(Precision);
}

TRestructureFieldDef& TRestructureFieldDefs::Add() {
  FItems.push_back(std::make_unique<TRestructureFieldDef>());
  return *FItems.back();
}

void TRestructureFieldDefs::Delete(int i) {
  FItems.erase(FItems.begin() + i);
}

void TRestructureFieldDefs::Assign(const TFieldDefs& source) {
  Clear();
  for (int i = 0; i < source.Count(); ++i) Add().Assign(source[i]);
}

void TRestructureFieldDefs::Assign(const TRestructureFieldDefs& source) {
  // Clearing first would destroy the very items that are to be copied, so self-assignment returns
  // early.
  if (&source == this) return;
  Clear();
  for (const auto& item : source.FItems) Add().Assign(*item);
}

void TRestructureFieldDefs::AssignTo(TFieldDefs& target) const {
  // The target is emptied first, so it ends with exactly these items in this order.
  target.Clear();
  for (const auto& item : FItems) item->AssignTo(target);
}

TRestructureFieldDef& TRestructureFieldDefs::AddFieldDef(const std::string& name, uint8_t dataType,
                                                         int32_t size) {
  TRestructureFieldDef& item = Add();
  item.Name = name;
  item.DataType = dataType;
  item.Size = size;
  return item;
}

TRestructureFieldDef* TRestructureFieldDefs::FindByName(const std::string& name) {
  // The first match wins when names repeat.
  for (const auto& item : FItems) {
    if (item->Name == name) return item.get();
  }
  return nullptr;
}

const TRestructureFieldDef* TRestructureFieldDefs::FindByName(const std::string& name) const {
  return const_cast<TRestructureFieldDefs*>(this)->FindByName(name);
}

const TFieldDef* TRestructureFieldDefs::FindSourceDef(const std::string& name) const {
  if (FSourceDefs == nullptr) return nullptr;
  const int i = FSourceDefs->IndexOf(name);
  if (i < 0) DatabaseError(Format(dbconsts::SFieldNotFound, {name}));
  return &(*FSourceDefs)[i];
}

void TRestructureFieldDefs::AddLog(const std::string& line) const {
  if (FLog != nullptr) FLog->Add(line);
}

void TRestructureFieldDefs::Validate(const TFieldDefs* prior) {
  FChangeStatus = csUnchanged;
  // Statuses rank by value, so keeping the greater one keeps the later entry of the status list.
  const auto logItem = [this](const TRestructureFieldDef& item) {
    AddLog("Field Def: " + item.Name + " status: " + ChangeStatusText(item.ChangeStatus));
  };
  // Without prior definitions every item is new, whatever its SourceName says.
  if (prior == nullptr) {
    for (const auto& item : FItems) {
      item->ChangeStatus = csNewItem;
      logItem(*item);
    }
    FChangeStatus = csNewItem;
  } else {
    // When SourceDefs is unset, source lookups use prior itself. When it is set, the assertion
    // below requires each found definition to be the very object stored in prior.
    if (FSourceDefs == nullptr) FSourceDefs = prior;
    // The count comparison only seeds the overall status; the items can raise it further.
    if (prior->Count() < Count()) FChangeStatus = csNewItem;
    if (prior->Count() > Count()) FChangeStatus = csDeletedItem;
    std::set<int> continued;
    for (int position = 0; position < Count(); ++position) {
      TRestructureFieldDef& item = Items(position);
      if (item.SourceName.empty()) {
        item.ChangeStatus = csNewItem;
      } else {
        const TFieldDef* source = FindSourceDef(item.SourceName);
        const int sourcePosition = source != nullptr ? prior->IndexOf(source->Name()) : -1;
        VOR_ASSERT(sourcePosition >= 0 && &(*prior)[sourcePosition] == source,
                   "Source Def not found", "vorCommon");
        // Remembers which prior positions live on, so the loop below can tell which prior fields
        // were dropped.
        continued.insert(sourcePosition);
        // For example, ftString 20 becoming ftString 10 gives csDataLossPossible. The same size
        // with a new name gives csDefinitionOnly, while ftString 20 becoming 30 or ftSmallint
        // becoming ftInteger falls through to csDataRequirementsChanged.
        if (IncompatibleConversion(source->DataType(), item.DataType)) {
          item.ChangeStatus = csDataLossPossible;
        } else if (source->DataType() == item.DataType && item.Size < source->Size()) {
          item.ChangeStatus = csDataLossPossible;
        } else if (source->DataType() == item.DataType && item.Size == source->Size()) {
          // A move to another position counts only as a definition change, as do a rename and a
          // changed Required flag.
          const bool changed = source->Name() != item.Name || sourcePosition != position ||
                               source->Required() != item.Required;
          item.ChangeStatus = changed ? csDefinitionOnly : csUnchanged;
        } else {
          item.ChangeStatus = csDataRequirementsChanged;
        }
      }
      if (item.ChangeStatus > FChangeStatus) FChangeStatus = item.ChangeStatus;
      logItem(item);
    }
    // A prior field that no item continues is logged as deleted. It raises the overall status to
    // at least csDataRequirementsChanged, higher than csDeletedItem.
    for (int i = 0; i < prior->Count(); ++i) {
      if (continued.count(i) != 0) continue;
      FChangeStatus = std::max<uint8_t>(FChangeStatus, csDataRequirementsChanged);
      AddLog("Prior Field Def: " + (*prior)[i].Name() +
             " status: " + ChangeStatusText(csDeletedItem));
    }
  }
  AddLog("FieldDefs: Change status is - " + ChangeStatusText(FChangeStatus));
}

// --- Indexes. ---

void TRestructureIndexDef::Assign(const TIndexDef& source) {
  Options = source.Options();
  Fields = source.Fields();
  CaseInsFields = source.CaseInsFields();
  DescFields = source.DescFields();
  Name = source.Name();
  // Links the item to that exact object; FindBySource and CompareIndex match by address, never by
  // name.
  SourceDef = &source;
}

void TRestructureIndexDef::AssignTo(TIndexDefs& target) const {
  TIndexDef& def = target.Add(Name, Fields, Options);
  def.SetCaseInsFields(CaseInsFields);
  def.SetDescFields(DescFields);
}

TRestructureIndexDef& TRestructureIndexDefs::Add() {
  FItems.push_back(std::make_unique<TRestructureIndexDef>());
  return *FItems.back();
}

void TRestructureIndexDefs::Delete(int i) {
  FItems.erase(FItems.begin() + i);
}

void TRestructureIndexDefs::Assign(const TIndexDefs& source) {
  Clear();
  for (int i = 0; i < source.Count(); ++i) Add().Assign(source[i]);
}

void TRestructureIndexDefs::Assign(const TRestructureIndexDefs& source) {
  if (&source == this) return;
  Clear();
  for (const auto& item : source.FItems) Add().Assign(*item);
}

void TRestructureIndexDefs::AssignTo(TIndexDefs& target) const {
  target.Clear();
  for (const auto& item : FItems) item->AssignTo(target);
}

TRestructureIndexDef& TRestructureIndexDefs::AddIndexDef(const std::string& name,
                                                         const std::string& fields,
                                                         TIndexOptions options) {
  TRestructureIndexDef& item = Add();
  item.Name = name;
  item.Fields = fields;
  item.Options = options;
  // A new index keeps a null SourceDef, so CompareIndex reports it as csNewItem.
  if ((options & ixCaseInsensitive) != 0) item.CaseInsFields = fields;
  if ((options & ixDescending) != 0) item.DescFields = fields;
  return item;
}

TRestructureIndexDef* TRestructureIndexDefs::FindByName(const std::string& name) {
  for (const auto& item : FItems) {
    if (item->Name == name) return item.get();
  }
  return nullptr;
}

const TIndexDef* TRestructureIndexDefs::FindBySource(const TIndexDef* source) const {
  for (const auto& item : FItems) {
    // Returns the pointer it was given; callers only test it against nullptr.
    if (item->SourceDef == source) return item->SourceDef;
  }
  return nullptr;
}

void TRestructureIndexDefs::AddLog(const std::string& line) const {
  if (FLog != nullptr) FLog->Add(line);
}

// The first index that fails throws and the rest are not checked. For example, Fields "Name;ID"
// with DescFields "ID" counts Name and ID once each. A ftWideString field of size 40 adds 80 bytes
// to its core size.
void TRestructureIndexDefs::ValidateKeys(const TRestructureFieldDefs& fieldDefs) const {
  for (const auto& item : FItems) {
    // The case and order lists only qualify fields of the key; each field's bytes count once.
    std::set<std::string> counted;
    int32_t keySize = 0;
    for (const std::string* list : {&item->Fields, &item->CaseInsFields, &item->DescFields}) {
      for (const std::string& name : SplitFieldList(*list)) {
        // Names in the case and descending lists must exist too, matched case-sensitively against
        // the new field names.
        const TRestructureFieldDef* field = fieldDefs.FindByName(name);
        if (field == nullptr) {
          throw Exception(
              Format("The field '%s' in index '%s' was not found in the table field definitions.",
                     {name, item->Name}));
        }
        if (!counted.insert(name).second) continue;
        keySize += CoreDataSize(field->DataType);
        if (field->DataType == ftString) keySize += field->Size;
        if (field->DataType == ftWideString) keySize += 2 * field->Size;
      }
    }
    // The limits are public members, 500 bytes and 32 fields unless changed, and are checked only
    // after the whole key is summed.
    if (keySize > MaxKeySize) {
      throw Exception(
          Format("The Index '%s' with fields '%s' has exceeded the maximum key size of %d",
                 {item->Name, item->Fields, MaxKeySize}));
    }
    if (static_cast<int32_t>(counted.size()) > MaxKeyFieldCount) {
      throw Exception(
          Format("The Index '%s' with fields '%s' has exceeded the maximum key field count of %d",
                 {item->Name, item->Fields, MaxKeyFieldCount}));
    }
  }
  AddLog("IndexDefs: Validation OK");
}

void TRestructureIndexDefs::Validate(const TIndexDefs* prior,
                                     const TRestructureFieldDefs& fieldDefs) {
  // Runs before anything is reset, so a throw leaves the statuses of any earlier validation in
  // place.
  ValidateKeys(fieldDefs);
  FChangeStatus = csUnchanged;
  if (prior == nullptr) {
    // No per-item log lines are written in this case, unlike for fields.
    for (const auto& item : FItems) item->ChangeStatus = csNewItem;
    FChangeStatus = csNewItem;
  } else {
    if (prior->Count() < Count()) FChangeStatus = csNewItem;
    if (prior->Count() > Count()) FChangeStatus = csDeletedItem;
    for (int position = 0; position < Count(); ++position) {
      TRestructureIndexDef& item = Items(position);
      item.ChangeStatus = CompareIndex(*prior, position, fieldDefs);
      AddLog("Index Def: '" + item.Name + "' status: " + ChangeStatusText(item.ChangeStatus));
      if (item.ChangeStatus > FChangeStatus) FChangeStatus = item.ChangeStatus;
    }
    // As for fields, a dropped prior index raises the overall status to at least
    // csDataRequirementsChanged.
    for (int i = 0; i < prior->Count(); ++i) {
      if (FindBySource(&(*prior)[i]) != nullptr) continue;
      FChangeStatus = std::max<uint8_t>(FChangeStatus, csDataRequirementsChanged);
      AddLog("Prior Index Def: " + (*prior)[i].Name() +
             " status: " + ChangeStatusText(csDeletedItem));
    }
  }
  AddLog("IndexDefs: Change status is - " + ChangeStatusText(FChangeStatus));
}

// The checks run in a fixed order: a missing source, then options or position, then the name, then
// key field statuses, then the three field lists. Each check except the name check returns as soon
// as it finds a change.
uint8_t TRestructureIndexDefs::CompareIndex(const TIndexDefs& prior, int position,
                                            const TRestructureFieldDefs& fieldDefs) const {
  const TRestructureIndexDef& item = Items(position);
  const TIndexDef* source = item.SourceDef;
  if (source == nullptr) {
    AddLog("New Index Def: " + item.Name);
    return csNewItem;
  }
  int sourcePosition = -1;
  // Finds the source by address; if it is not in prior, -1 never equals a position and the index
  // counts as changed.
  for (int i = 0; i < prior.Count(); ++i) {
    if (&prior[i] == source) sourcePosition = i;
  }
  if (source->Options() != item.Options || sourcePosition != position) {
    AddLog("Index Def: " + item.Name + " - Options or position changed");
    return csDataRequirementsChanged;
  }
  uint8_t status = csUnchanged;
  // A name differing only in ASCII case is not a change. Other renames give csDefinitionOnly but
  // checking goes on.
  if (!SameTextIgnoringCase(item.Name, source->Name())) {
    AddLog("Index Def: " + item.Name + " - Name changed");
    status = csDefinitionOnly;
  }
  for (const std::string& name : SplitFieldList(item.Fields)) {
    const TRestructureFieldDef* field = fieldDefs.FindByName(name);
    if (field == nullptr) {
      throw Exception(
          Format("The field '%s' in index '%s' was not found in the table field definitions - %s",
                 {name, item.Name, item.Fields}));
    }
    // Only the key fields of Fields are checked here. A new, deleted, reshaped or lossy field
    // forces a rebuild, which needs field statuses set beforehand.
    if (field->ChangeStatus > csDefinitionOnly) {
      AddLog("Index Def: " + item.Name + " - Changed field: " + field->Name);
      return csDataRequirementsChanged;
    }
  }
  // Maps new field names back to the names they continue. A key field renamed from "CustNo" to
  // "CustomerNo" with SourceName "CustNo" therefore still matches the prior list "CustNo".
  const auto sourceNames = [&fieldDefs](const std::string& list) {
    std::string text;
    for (const std::string& name : SplitFieldList(list)) {
      const TRestructureFieldDef* field = fieldDefs.FindByName(name);
      if (field == nullptr) throw Exception("The field definition cannot be found " + name);
      if (!text.empty()) text += ";";
      text += field->SourceName;
    }
    return text;
  };
  const struct {
    const std::string& New;
    const std::string& Old;
    const char* Line;
  } lists[] = {
      {item.Fields, source->Fields(), "Index Def fields changed: "},
      {item.CaseInsFields, source->CaseInsFields(), "Index Def case insensitive fields changed: "},
      {item.DescFields, source->DescFields(), "Index Def descending fields changed: "},
  };
  // The lists are compared in the order Fields, case-insensitive, descending, and the first
  // mismatch is logged and decides.
  for (const auto& list : lists) {
    if (!SameTextIgnoringCase(sourceNames(list.New), list.Old)) {
      AddLog(list.Line + item.Name + " from " + list.Old + " to " + list.New);
      return csDataRequirementsChanged;
    }
  }
  // Reaching here means either csUnchanged or csDefinitionOnly from the name check.
  return status;
}
