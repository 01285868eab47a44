/*
 * Implements the record sets that a filter's parts stand for. Each set is either All, meaning
 * every record, or ascending addresses with no repeats. FromAddresses sorts and removes repeats to
 * set up that order. Each operation checks All first and otherwise merges the two sorted lists in
 * one pass. Complement and Restrict take the range's addresses as the universe, because All has no
 * addresses of its own.
 */
#include "engine/dataset/FilterRecordSet.h"

#include <algorithm>
#include <iterator>

TFilterRecordSet TFilterRecordSet::Everything() {
  TFilterRecordSet set;
  set.All = true;
  return set;
}

TFilterRecordSet TFilterRecordSet::FromAddresses(std::vector<uint32_t> addresses) {
  // Sort followed by unique removes repeats: {9, 3, 9} becomes {3, 9}, which gives the ascending,
  // once-only order that the merges and binary_search depend on.
  std::sort(addresses.begin(), addresses.end());
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  TFilterRecordSet set;
  set.Addresses = std::move(addresses);
  return set;
}

bool TFilterRecordSet::Contains(uint32_t address) const {
  // For All, every address is a member without looking at Addresses.
  return All || std::binary_search(Addresses.begin(), Addresses.end(), address);
}

TFilterRecordSet Intersect(const TFilterRecordSet& a, const TFilterRecordSet& b) {
  // All leaves the other side unchanged in an intersection, so that side is returned as it is.
  if (a.All) return b;
  if (b.All) return a;
  TFilterRecordSet set;
  std::set_intersection(a.Addresses.begin(), a.Addresses.end(), b.Addresses.begin(),
                        b.Addresses.end(), std::back_inserter(set.Addresses));
  return set;
}

TFilterRecordSet Unite(const TFilterRecordSet& a, const TFilterRecordSet& b) {
  // If either side is All, the union is every record, whatever the other side holds.
  if (a.All || b.All) return TFilterRecordSet::Everything();
  TFilterRecordSet set;
  std::set_union(a.Addresses.begin(), a.Addresses.end(), b.Addresses.begin(), b.Addresses.end(),
                 std::back_inserter(set.Addresses));
  return set;
}

TFilterRecordSet Complement(const TFilterRecordSet& a, const std::vector<uint32_t>& universe) {
  TFilterRecordSet set;
  // The complement of All is the empty set.
  if (a.All) return set;
  std::set_difference(universe.begin(), universe.end(), a.Addresses.begin(), a.Addresses.end(),
                      std::back_inserter(set.Addresses));
  return set;
}

std::vector<uint32_t> Restrict(const TFilterRecordSet& set, const std::vector<uint32_t>& universe) {
  // All restricted to the universe is the universe itself.
  if (set.All) return universe;
  std::vector<uint32_t> addresses;
  std::set_intersection(set.Addresses.begin(), set.Addresses.end(), universe.begin(),
                        universe.end(), std::back_inserter(addresses));
  return addresses;
}
