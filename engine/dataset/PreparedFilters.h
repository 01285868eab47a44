// The record lists of prepared filters, each under its filter text and options. The filter
// manager keeps the list of its current filter here. Texts compare exactly: 'mleko' and
// 'Mleko' are different filters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TPreparedFilter {
  std::string Text;
  int Options = 0;
  // The addresses of the records that pass the filter text, in navigation order.
  std::vector<uint32_t> RecordList;
};

class TPreparedFilters {
 public:
  // A new empty entry; one with the same text and options is replaced. The entry stays
  // where it is until it is replaced or the store is cleared.
  TPreparedFilter& Add(const std::string& text, int options);
  // nullptr when none.
  TPreparedFilter* Find(const std::string& text, int options);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }

 private:
  std::vector<std::unique_ptr<TPreparedFilter>> FItems;
};
