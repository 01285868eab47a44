/*
 * Keeps the open table's index items, built from stored definitions or copied from another
 * manager, then handed their key fields by index name. Open needs a sort function, reads each
 * item's root and depth from its header slot and then opens the item. StoreRoots writes the
 * working roots back to the header. EmptyIndexes makes every index a new empty tree and records it
 * in the header in slot order. Items are looked up by name or by leading key field names, with
 * names compared through platform collation.
 */
#include "engine/index/IndexManager.h"

#include <algorithm>

#include "engine/storage/BaseIOInterface.h"
#include "engine/storage/DiskMgr.h"
#include "engine/storage/VorCommon.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/TableHeader.h"
#include "platform/Collation.h"
#include "platform/Exception.h"
#include "platform/StringList.h"

namespace {

// Equal under platform::CollateAnsi with its last flag set; index and field names both compare
// this way.
bool SameName(const std::string& a, const std::string& b) {
  return platform::CollateAnsi(a.data(), static_cast<int>(a.size()), b.data(),
                               static_cast<int>(b.size()), true) == 0;
}

}  // namespace

TIndexItem& TIndexManager::AddItem() {
  // Items are held by unique_ptr so their addresses never move as the vector grows; each tree
  // keeps references to its item's Root and Depth.
  FItems.push_back(std::make_unique<TIndexItem>(*this));
  return *FItems.back();
}

void TIndexManager::Assign(const TIndexManager& source) {
  // Without this check, clearing FItems would destroy the items about to be copied.
  if (&source == this) return;
  FItems.clear();
  for (const auto& item : source.FItems) AddItem().Assign(*item);
}

void TIndexManager::Assign(const TInternalIndexDefs& source) {
  FItems.clear();
  for (int i = 0; i < source.Count(); ++i) AddItem().Assign(source.Items(i));
}

void TIndexManager::AssignKeyFields(const TKeyFields& keyFields) {
  constexpr const char* Context = "TIndexManager.AssignKeyFields";
  // Fields are spread out from scratch, so each index gets its fields in the order they appear in
  // keyFields.
  for (auto& item : FItems) item->KeyFields.Clear();
  for (int i = 0; i < keyFields.Count(); ++i) {
    const TKeyFieldItem& field = keyFields.Items(i);
    TIndexItem* item = FindIndex(field.IndexName);
    if (item == nullptr) RaiseDatabaseError(9997, Context, field.IndexName);
    if (field.DataType == ftString && field.SizeMarkerOffset <= 0) {
      RaiseDatabaseError(8581, Context, "KeyBuffers invalid");
    }
    // Checked before the add, using the count the item would reach.
    CheckKeyFieldCount(item->KeyFields.Count() + 1, item->IndexName, Context);
    item->KeyFields.Add().Assign(field);
  }
  // Every item must end with at least one key field; an index that no field named raises 8581.
  for (auto& item : FItems) {
    if (item->KeyFields.Count() == 0) RaiseDatabaseError(8581, Context, "KeyBuffers invalid");
  }
}

void TIndexManager::Open() {
  if (FSortFunction == nullptr) {
    RaiseDatabaseError(8581, "TIndexManager.Open", "Sort function not assinged");
  }
  // Roots load before any item opens, so each tree starts from its header values.
  LoadRoots(true);
  for (auto& item : FItems) item->Open();
  // For example, three items with one Hidden give 2.
  FVisibleCount = static_cast<int>(
      std::count_if(FItems.begin(), FItems.end(), [](const auto& item) { return !item->Hidden; }));
}

void TIndexManager::LoadRoots(bool invalidate) {
  if (FItems.empty()) return;
  VOR_ASSERT(FTableHeader != nullptr, "IndexManager table header = nil", "vorIndexUnit");
  // Drops the blocks the nodes hold, so the next search reads from the file under the new roots.
  if (invalidate) InvalidateIndexes();
  constexpr const char* Context = "TIndexManager.LoadRoots";
  for (auto& item : FItems) {
    const auto slot = static_cast<uint32_t>(item->IndexSequence);
    // Every index of the definition got its slot and an empty root when the table was made,
    // so a header that lacks either is damaged.
    if (slot >= FTableHeader->IndexCount()) {
      RaiseDatabaseErrorFmt(8961, Context, "No slot for index %s in a header of %d", nullptr,
                            {item->IndexName, FTableHeader->IndexCount()});
    }
    item->Root = FTableHeader->IndexRoot(slot);
    item->Depth = FTableHeader->IndexDepth(slot);
    // A zero root or depth is rejected with 8965 rather than being opened.
    if (item->Root == 0 || item->Depth == 0) {
      RaiseDatabaseErrorFmt(8965, Context, "Index %s has root %d and depth %d", nullptr,
                            {item->IndexName, item->Root, item->Depth});
    }
  }
}

void TIndexManager::StoreRoots() {
  if (FItems.empty()) return;
  VOR_ASSERT(FTableHeader != nullptr, "IndexManager table header = nil", "vorIndexUnit");
  for (auto& item : FItems) {
    const auto slot = static_cast<uint32_t>(item->IndexSequence);
    FTableHeader->SetIndexRoot(slot, item->Root);
    // Depth is narrowed to 16 bits for the header.
    FTableHeader->SetIndexDepth(slot, static_cast<uint16_t>(item->Depth));
  }
}

void TIndexManager::EmptyIndexes() {
  // The first-empty block is refreshed only when the interface, its disk manager, a nonzero global
  // item and the global header are all present.
  if (FIOInterface != nullptr && FIOInterface->DiskMgr() != nullptr &&
      FIOInterface->GlobalItem() != 0 && FIOInterface->DiskMgr()->GlobalHdr() != nullptr) {
    // The free index blocks are the file's; the copy the interface holds may be stale.
    FIOInterface->SetFirstEmpty(FIOInterface->DiskMgr()->GlobalHdr()->GlobalInterfaceGetHdrItem(
        FIOInterface->GlobalItem()));
    FIOInterface->SetFirstEmptyValidated(true);
  }
  std::vector<TIndexItem*> bySequence;
  for (auto& item : FItems) bySequence.push_back(item.get());
  // Trees are recreated in ascending IndexSequence; stable_sort keeps definition order for equal
  // values.
  std::stable_sort(
      bySequence.begin(), bySequence.end(),
      [](const TIndexItem* a, const TIndexItem* b) { return a->IndexSequence < b->IndexSequence; });
  if (!bySequence.empty()) {
    VOR_ASSERT(FTableHeader != nullptr, "IndexManager table header = nil", "vorIndexUnit");
  }
  for (TIndexItem* item : bySequence) {
    // CreateEmpty sets the item's Root and Depth, which go straight into its slot.
    item->CreateEmpty();
    const auto slot = static_cast<uint32_t>(item->IndexSequence);
    FTableHeader->SetIndexRoot(slot, item->Root);
    FTableHeader->SetIndexDepth(slot, static_cast<uint16_t>(item->Depth));
  }
}

void TIndexManager::CloseIndexes() {
  for (auto& item : FItems) item->Close();
  FItems.clear();
  FVisibleCount = 0;
  // With the interface cleared, a later EmptyIndexes skips the first-empty refresh.
  FIOInterface = nullptr;
}

void TIndexManager::InvalidateIndexes() {
  for (auto& item : FItems) item->InvalidateNodes();
}

TIndexItem& TIndexManager::CurrentIndex() {
  TIndexItem* item = FindIndex(FCurrentIndexName);
  if (item == nullptr) RaiseDatabaseError(9997, "TIndexManager.CurrentIndex", FCurrentIndexName);
  return *item;
}

TIndexItem* TIndexManager::FindIndex(const std::string& name) {
  for (auto& item : FItems) {
    if (SameName(item->IndexName, name)) return item.get();
  }
  return nullptr;
}

// Returns the first item whose leading key fields match fieldNames in order; extra key fields are
// allowed, so {A} matches an index on (A, B), and an empty list matches the first item. With
// caseSensitiveOnly, a matching field marked CaseInsensitive rules the item out.
TIndexItem* TIndexManager::IndexForFields(const std::vector<std::string>& fieldNames,
                                          bool caseSensitiveOnly) {
  const int n = static_cast<int>(fieldNames.size());
  for (auto& item : FItems) {
    if (item->KeyFields.Count() < n) continue;
    bool matches = true;
    for (int i = 0; i < n && matches; ++i) {
      const TKeyFieldItem& key = item->KeyFields.Items(i);
      matches = SameName(key.FieldName, fieldNames[static_cast<size_t>(i)]) &&
                !(caseSensitiveOnly && key.CaseInsensitive);
    }
    if (matches) return item.get();
  }
  return nullptr;
}

TIndexItem* TIndexManager::IndexForFields(const std::string& fieldList, bool caseSensitiveOnly) {
  TStringList names;
  SplitFieldList(fieldList, names);
  return IndexForFields(names.Items(), caseSensitiveOnly);
}
