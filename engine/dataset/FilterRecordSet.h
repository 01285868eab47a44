// The records one part of a filter stands for, as the filter manager combines them: either
// every record of the dataset's range (All), or a set of record addresses.
//
// Invariant: Addresses is ascending and holds every address once, so that AND, OR and NOT
// are single merges and membership is a binary search.
#pragma once

#include <cstdint>
#include <vector>

struct TFilterRecordSet {
  bool All = false;
  std::vector<uint32_t> Addresses;

  static TFilterRecordSet Everything();
  static TFilterRecordSet Nothing() { return {}; }
  // Any order, repeats allowed.
  static TFilterRecordSet FromAddresses(std::vector<uint32_t> addresses);

  bool Contains(uint32_t address) const;
};

TFilterRecordSet Intersect(const TFilterRecordSet& a, const TFilterRecordSet& b);
TFilterRecordSet Unite(const TFilterRecordSet& a, const TFilterRecordSet& b);
// The records of universe (ascending, each once) that are not in a.
TFilterRecordSet Complement(const TFilterRecordSet& a, const std::vector<uint32_t>& universe);
// The addresses of set that are in universe (ascending, each once); All gives universe.
std::vector<uint32_t> Restrict(const TFilterRecordSet& set, const std::vector<uint32_t>& universe);
