// The shape shared by every list of the statement model: an ordered list that owns its items
// and frees them on Clear, on Delete and with itself. Add creates an empty item that knows its
// list (its Owner). Moving a list moves its items and makes them know the new list, so a list
// built aside (the parser's pending aggregates) can replace a column's list.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/sql/MiraErrors.h"

template <class Item, class List>
class TStmtItemList {
 public:
  TStmtItemList() = default;
  TStmtItemList(const TStmtItemList&) = delete;
  TStmtItemList& operator=(const TStmtItemList&) = delete;
  TStmtItemList(TStmtItemList&& other) noexcept : FItems(std::move(other.FItems)) { Adopt(); }
  TStmtItemList& operator=(TStmtItemList&& other) noexcept {
    if (this != &other) {
      FItems = std::move(other.FItems);
      other.FItems.clear();
      Adopt();
    }
    return *this;
  }

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EMiraError for an index outside 0..Count-1.
  Item* Items(int index) const {
    if (index < 0 || index >= Count())
      throw EMiraError::CreateFmt("List index out of bounds (%d)", {index});
    return FItems[static_cast<size_t>(index)].get();
  }
  Item* Add() {
    FItems.push_back(std::make_unique<Item>(static_cast<List*>(this)));
    return FItems.back().get();
  }
  void Clear() {
    // Items leave the list before they are freed, so nothing reaches a half-freed list.
    std::vector<std::unique_ptr<Item>> items;
    items.swap(FItems);
  }

 protected:
  ~TStmtItemList() = default;
  // Raises EMiraError like Items.
  void DeleteAt(int index) {
    Items(index);
    std::unique_ptr<Item> item = std::move(FItems[static_cast<size_t>(index)]);
    FItems.erase(FItems.begin() + index);
  }

 private:
  void Adopt() {
    for (auto& item : FItems) item->Owner = static_cast<List*>(this);
  }

  std::vector<std::unique_ptr<Item>> FItems;
};
