/*
 * Holds the index definitions as owned items, copies one collection into another item by item, and
 * looks definitions up by name with a case-insensitive ANSI collation.
 */
#include "engine/schema/InternalIndexDefs.h"

#include "platform/Collation.h"

TInternalIndexDef& TInternalIndexDefs::Add() {
  FItems.push_back(std::make_unique<TInternalIndexDef>());
  return *FItems.back();
}

void TInternalIndexDefs::Assign(const TInternalIndexDefs& source) {
  // Self-assignment returns early, since clearing first would destroy the items being copied.
  if (&source == this) return;
  FItems.clear();
  for (const auto& item : source.FItems) Add().Assign(*item);
}

TInternalIndexDef* TInternalIndexDefs::FindIndexDef(const std::string& name) {
  const auto& self = *this;
  // The non-const lookup reuses the const search; dropping const is sound because the items are
  // owned non-const.
  return const_cast<TInternalIndexDef*>(self.FindIndexDef(name));
}

const TInternalIndexDef* TInternalIndexDefs::FindIndexDef(const std::string& name) const {
  for (const auto& item : FItems) {
    const std::string& own = item->IndexName;
    if (platform::CollateAnsi(own.data(), static_cast<int>(own.size()), name.data(),
                              static_cast<int>(name.size()), true) == 0) {
      return item.get();
    }
  }
  return nullptr;
}
