// How the indexes of a dataset answer one comparison of a filter: which index can answer
// for a field, whether a constant goes into a search key unchanged, and the records of the
// key runs a comparison stands for, gathered from the tree without reading a record.
//
// Values are ordered as filters order them: a field without value lies below every value
// (and equals another one). An ascending index keeps that order; a descending first key
// field keeps it reversed, with the records without value at the end. A run is found by two
// searches, one per end, and collected between them; a string prefix run is walked key by
// key, so that it ends where the keys stop beginning with the prefix under the table's
// collation, whatever byte would sort last.
//
// Every search runs inside the caller's read bracket and moves the cursors of the indexes
// it uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/dataset/FilterDataSet.h"
#include "engine/dataset/FilterValue.h"
#include "platform/Variant.h"

class TIndexItem;
class TVorDataSet;

// One end of a run of field values.
struct TKeyBound {
  // The end of the index in that direction.
  bool Open = true;
  // A Null value is a field without value.
  TFilterValue Value;
  bool Inclusive = true;

  static TKeyBound Unbounded() { return {}; }
  static TKeyBound At(TFilterValue value) { return {false, std::move(value), true}; }
  static TKeyBound Beyond(TFilterValue value) { return {false, std::move(value), false}; }
};

// Field values from Low to High, in value order.
struct TValueInterval {
  TKeyBound Low;
  TKeyBound High;
};

class TFilterIndexAnswer {
 public:
  explicit TFilterIndexAnswer(TVorDataSet& dataSet);

  // The values for which "field op value" holds: op is EQ, NE, GT, LT, GE, LE (value is
  // the constant), ISBLANK or NOTBLANK (value unused). Under SQL rules no comparison holds
  // for a null, on either side.
  static std::vector<TValueInterval> IntervalsFor(int op, const TFilterValue& value, bool sqlNulls);
  // The values in both a and b, as the index orders them (one interval per pair).
  std::vector<TValueInterval> Intersect(const TIndexItem& index,
                                        const std::vector<TValueInterval>& a,
                                        const std::vector<TValueInterval>& b) const;

  // The first index whose first key field is the field; for a string field only one that
  // orders its keys by their bytes and compares with the given regard to case, unless
  // anyCase (only whether the field has a value is asked). nullptr when none.
  TIndexItem* IndexFor(const TFilterField& field, bool caseInsensitive, bool anyCase = false) const;
  // The value as the field's search key holds it, when the field keeps it unchanged and
  // compares it as the filter would (a text for a string field, a number for a numeric
  // field, a date-time for a date or time field, a boolean for a boolean field).
  std::optional<Variant> KeyValue(const TFilterField& field, const TFilterValue& value) const;
  // The longest text the field holds.
  int32_t TextCapacity(const TFilterField& field) const;

  // The records whose field values lie in one of the intervals (repeats possible).
  std::vector<uint32_t> Collect(TIndexItem& index, const TFilterField& field,
                                const std::vector<TValueInterval>& intervals);
  // The records whose string field begins with prefix under the table's collation, with
  // the index's regard to case.
  std::vector<uint32_t> CollectPrefix(TIndexItem& index, const TFilterField& field,
                                      const std::string& prefix);

 private:
  void CollectInterval(TIndexItem& index, const TFilterField& field, const TValueInterval& interval,
                       std::vector<uint32_t>& out);
  // Puts the index's cursor on the last key at or before (the first key at or after) the
  // bound in the index's own order; false when there is none.
  bool SearchBound(TIndexItem& index, const TFilterField& field, const TKeyBound& bound,
                   bool lastAtOrBefore);
  // A search-key buffer whose other key fields lie below (above) every value, with the
  // field given the value.
  void PrepareKey(const TFilterField& field, const TFilterValue* value, bool high);
  bool StartsWith(const TIndexItem& index, const std::string& prefix) const;
  // Sign of a - b as the index's first key field orders values (ascending; no value lowest).
  int CompareValues(const TIndexItem& index, const TFilterValue& a, const TFilterValue& b) const;
  // The tighter of two low (high) bounds.
  TKeyBound Tighter(const TIndexItem& index, const TKeyBound& a, const TKeyBound& b,
                    bool low) const;

  TVorDataSet& FDataSet;
  std::vector<uint8_t> FKey;
};
