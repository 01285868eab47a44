/*
 * Entries are held through unique_ptr, so their addresses survive vector growth. Find and Add
 * match text and options exactly, and Add replaces a matching entry, destroying the old one.
 */
#include "engine/dataset/PreparedFilters.h"

#include <algorithm>

TPreparedFilter* TPreparedFilters::Find(const std::string& text, int options) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& item) {
    return item->Text == text && item->Options == options;
  });
  return it == FItems.end() ? nullptr : it->get();
}

TPreparedFilter& TPreparedFilters::Add(const std::string& text, int options) {
  auto entry = std::make_unique<TPreparedFilter>();
  entry->Text = text;
  entry->Options = options;
  // Taken before the move. Moving the unique_ptr leaves the object where it is, so the reference
  // stays valid.
  TPreparedFilter& added = *entry;
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& item) {
    return item->Text == text && item->Options == options;
  });
  if (it != FItems.end()) {
    *it = std::move(entry);
  } else {
    FItems.push_back(std::move(entry));
  }
  return added;
}
