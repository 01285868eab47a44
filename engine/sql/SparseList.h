// Sparse lists: a non-negative 32-bit index to a value, without a dense array.
//
// TSparsePointerArray keeps a directory of sections of 16 slots (or 256 for the large kind),
// allocated as indexes reach them, the highest index that holds a value (-1 when none) and a
// one-entry cache of the last index read. Its slots hold plain pointers or, for a list that
// owns its values, unique_ptr.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/Exception.h"

template <typename T, typename Slot = T*>
class TSparsePointerArray {
 public:
  explicit TSparsePointerArray(bool large) : FShift(large ? 8 : 4) {}

  T* Get(uint32_t index) const {
    if (index == FCachedIndex) return FCachedValue;
    const uint32_t section = index >> FShift;
    T* value = section < FSections.size() && FSections[section]
                   ? Pointer(FSections[section][index & Mask()])
                   : nullptr;
    FCachedIndex = index;
    FCachedValue = value;
    return value;
  }

  // Stores a value (or none), dropping whatever the slot held.
  void Set(uint32_t index, Slot value) {
    const uint32_t section = index >> FShift;
    const bool none = Pointer(value) == nullptr;
    if (none && (section >= FSections.size() || !FSections[section])) return;
    FCachedIndex = kNoIndex;
    if (section >= FSections.size()) FSections.resize(section + 1);
    if (!FSections[section]) FSections[section] = std::make_unique<Slot[]>(Mask() + 1);
    FSections[section][index & Mask()] = std::move(value);
    const int64_t i = index;
    if (!none) {
      if (i > FHighest) FHighest = i;
    } else if (i == FHighest) {
      FHighest = HighestBelow(i);
    }
  }

  // Moves the value out of its slot, leaving none.
  Slot Take(uint32_t index) {
    const uint32_t section = index >> FShift;
    if (section >= FSections.size() || !FSections[section]) return Slot{};
    Slot value = std::move(FSections[section][index & Mask()]);
    Set(index, Slot{});
    return value;
  }

  int64_t Highest() const { return FHighest; }

  // Calls fn for every index holding a value, in increasing order, until it answers non-zero;
  // answers that value (0 when it never did).
  int ForAll(const std::function<int(uint32_t, T*)>& fn) const {
    for (uint32_t s = 0; s < FSections.size(); ++s) {
      if (!FSections[s]) continue;
      for (uint32_t k = 0; k <= Mask(); ++k) {
        T* value = Pointer(FSections[s][k]);
        if (value == nullptr) continue;
        if (int answer = fn((s << FShift) | k, value); answer != 0) return answer;
      }
    }
    return 0;
  }

  void Clear() {
    FSections.clear();
    FHighest = -1;
    FCachedIndex = kNoIndex;
  }

 private:
  static constexpr uint32_t kNoIndex = 0xFFFFFFFF;  // above every valid index
  static T* Pointer(const Slot& slot) {
    if constexpr (std::is_pointer_v<Slot>) {
      return slot;
    } else {
      return slot.get();
    }
  }
  uint32_t Mask() const { return (1u << FShift) - 1; }
  // The largest index below `below` that still holds a value, -1 when none.
  int64_t HighestBelow(int64_t below) const {
    for (int64_t i = below - 1; i >= 0;) {
      const uint32_t section = static_cast<uint32_t>(i) >> FShift;
      if (!FSections[section]) {
        i = (static_cast<int64_t>(section) << FShift) - 1;
        continue;
      }
      if (Pointer(FSections[section][i & Mask()]) != nullptr) return i;
      --i;
    }
    return -1;
  }

  unsigned FShift;
  std::vector<std::unique_ptr<Slot[]>> FSections;
  int64_t FHighest = -1;
  mutable uint32_t FCachedIndex = kNoIndex;
  mutable T* FCachedValue = nullptr;
};

// A sparse list with a count of highest index + 1. Negative indexes raise EListError
// "List Index Error!".
template <typename T, typename Slot = T*>
class TSparseList {
 public:
  // A capacity hint above 256 chooses sections of 256 slots.
  explicit TSparseList(int32_t capacityHint = 0) : FArray(capacityHint > 256) {}

  int32_t Count() const { return static_cast<int32_t>(FArray.Highest() + 1); }
  T* Get(int32_t index) const { return FArray.Get(Checked(index)); }
  void Set(int32_t index, Slot value) { FArray.Set(Checked(index), std::move(value)); }
  // Drops the entry at index and moves every entry above it one down; 0 <= index < Count.
  void Delete(int32_t index) {
    if (index < 0 || index >= Count()) throw EListError("List Index Error!");
    const int32_t last = Count() - 1;
    FArray.Set(index, Slot{});
    for (int32_t i = index; i < last; ++i) FArray.Set(i, FArray.Take(i + 1));
  }
  void Clear() { FArray.Clear(); }
  int ForAll(const std::function<int(uint32_t, T*)>& fn) const { return FArray.ForAll(fn); }

 private:
  static uint32_t Checked(int32_t index) {
    if (index < 0) throw EListError("List Index Error!");
    return static_cast<uint32_t>(index);
  }
  TSparsePointerArray<T, Slot> FArray;
};
