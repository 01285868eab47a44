/*
 * Turns one filter comparison into runs of index keys and collects their records. IntervalsFor
 * maps an operator and constant to value intervals, and Intersect combines two such lists bound by
 * bound. IndexFor picks an index whose first key field is the field, and KeyValue checks that the
 * constant can go into a search key unchanged. Collect searches both ends of each interval with
 * SearchBound, which fills the shared FKey buffer through PrepareKey and moves the index cursor,
 * then gathers the addresses between them. CollectPrefix instead walks key by key from the prefix
 * while StartsWith holds.
 */
#include "engine/dataset/FilterIndexAnswer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/dataset/FilterExprLayout.h"
#include "engine/dataset/VorDataSet.h"
#include "engine/index/IndexItem.h"
#include "engine/index/IndexManager.h"
#include "engine/index/KeyData.h"
#include "engine/index/KeyEntry.h"
#include "engine/storage/CompoundList.h"
#include "engine/storage/LittleEndian.h"
#include "platform/Collation.h"

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return platform::CollateAscii(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), true) == 0;
}

bool IsNumber(const TFilterValue& value) {
  return value.Kind() == TFilterValue::TKind::Integer || value.Kind() == TFilterValue::TKind::Float;
}

// A whole number within [low, high], exactly.
std::optional<int64_t> WholeNumber(const TFilterValue& value, double low, double high) {
  if (!IsNumber(value)) return std::nullopt;
  const double d = value.AsFloat();
  // The negated range test also rejects NaN, and the floor test rejects fractions: 3.0 gives 3,
  // while 3.5, and 40000 for a 16-bit range, give nullopt.
  if (!(d >= low && d <= high) || d != std::floor(d)) return std::nullopt;
  return static_cast<int64_t>(d);
}

// Whether string keys are ordered by their bytes. Under the locale collation letters decide
// before case and accents, so the keys that begin with a text are no one run ("ABC" lies
// between "Abc" and "Abd") and a prefix answer would miss some; string comparisons are
// evaluated there. Whether a string has a value at all does not depend on the collation.
bool ComparesBytes(const TIndexManager& manager) {
  return manager.SortFunction() == &CompareAsciiKeys;
}

// Doubles hold every integer up to this exactly.
constexpr double ExactIntegerLimit = 9007199254740992.0;

}  // namespace

TFilterIndexAnswer::TFilterIndexAnswer(TVorDataSet& dataSet) : FDataSet(dataSet) {}

std::vector<TValueInterval> TFilterIndexAnswer::IntervalsFor(int op, const TFilterValue& value,
                                                             bool sqlNulls) {
  const TFilterValue null = TFilterValue::Null();
  // Everything from the lowest value on; under SQL rules the records without value do not
  // take part in a comparison.
  const TKeyBound bottom = sqlNulls ? TKeyBound::Beyond(null) : TKeyBound::Unbounded();
  const TKeyBound top = TKeyBound::Unbounded();
  switch (op) {
    case coISBLANK:
      return {{TKeyBound::At(null), TKeyBound::At(null)}};
    case coNOTBLANK:
      return {{TKeyBound::Beyond(null), top}};
    default:
      break;
  }
  // Under SQL rules a null constant matches no record, so there is no interval; otherwise a null
  // constant is the lowest value and is bounded like any other.
  if (sqlNulls && value.IsNull()) return {};
  switch (op) {
    case coEQ:
      return {{TKeyBound::At(value), TKeyBound::At(value)}};
    case coNE:
      // Two runs, below and above the value. With sqlNulls the lower run starts beyond the blanks;
      // without them it starts at the open end and includes them.
      return {{bottom, TKeyBound::Beyond(value)}, {TKeyBound::Beyond(value), top}};
    case coGT:
      return {{TKeyBound::Beyond(value), top}};
    case coGE:
      return {{TKeyBound::At(value), top}};
    case coLT:
      return {{bottom, TKeyBound::Beyond(value)}};
    case coLE:
      return {{bottom, TKeyBound::At(value)}};
    default:
      // Any other operator gives no interval, so nothing is collected for it.
      return {};
  }
}

int TFilterIndexAnswer::CompareValues(const TIndexItem& index, const TFilterValue& a,
                                      const TFilterValue& b) const {
  // Null sorts lowest: both null give 0, a null a gives 0 - 1 = -1, a null b gives 1 - 0 = 1.
  if (a.IsNull() || b.IsNull())
    return static_cast<int>(!a.IsNull()) - static_cast<int>(!b.IsNull());
  if (a.IsString() && b.IsString()) {
    const std::string sa = a.AsText(), sb = b.AsText();
    // Strings use the index's own sort function with its first key field's case rule, so the order
    // matches the keys; the result is cut to -1, 0 or 1.
    const int c = index.Manager().SortFunction()(sa.data(), sb.data(), static_cast<int>(sa.size()),
                                                 static_cast<int>(sb.size()),
                                                 index.KeyFields.Items(0).CaseInsensitive, false);
    return (c > 0) - (c < 0);
  }
  return CompareFilterValues(a, b);
}

TKeyBound TFilterIndexAnswer::Tighter(const TIndexItem& index, const TKeyBound& a,
                                      const TKeyBound& b, bool low) const {
  if (a.Open) return b;
  if (b.Open) return a;
  const int c = CompareValues(index, a.Value, b.Value);
  // At equal values an exclusive bound cuts more: with a inclusive, b is as tight or tighter;
  // otherwise a is.
  if (c == 0) return a.Inclusive ? b : a;
  // For low bounds the greater value is tighter, for high bounds the smaller: low bounds 3 and 5
  // give 5, high bounds 3 and 5 give 3.
  return (c > 0) == low ? a : b;
}

std::vector<TValueInterval> TFilterIndexAnswer::Intersect(
    const TIndexItem& index, const std::vector<TValueInterval>& a,
    const std::vector<TValueInterval>& b) const {
  std::vector<TValueInterval> both;
  for (const TValueInterval& x : a) {
    for (const TValueInterval& y : b) {
      // Each pair gives one interval, so a and b of sizes 2 and 3 give 6. A pair that does not
      // overlap gives a low above its high, which CollectInterval finds empty.
      both.push_back({Tighter(index, x.Low, y.Low, true), Tighter(index, x.High, y.High, false)});
    }
  }
  return both;
}

TIndexItem* TFilterIndexAnswer::IndexFor(const TFilterField& field, bool caseInsensitive,
                                         bool anyCase) const {
  TIndexManager& manager = FDataSet.IndexMgr();
  for (int i = 0; i < manager.Count(); ++i) {
    TIndexItem& index = manager.Items(i);
    // Only the first key field counts; an index with no key field or a hidden first one is
    // skipped.
    if (index.KeyFields.Count() == 0) continue;
    const TKeyFieldItem& key = index.KeyFields.Items(0);
    if (key.Hidden || !SameName(key.FieldName, field.FieldName)) continue;
    if (key.DataType != field.DataType) continue;
    // A string index must share the comparison's case rule and sort keys by bytes so its runs
    // match the filter; anyCase drops this when only blank or not blank is asked.
    if (field.DataType == ftString && !anyCase &&
        (key.CaseInsensitive != caseInsensitive || !ComparesBytes(manager))) {
      continue;
    }
    return &index;
  }
  return nullptr;
}

int32_t TFilterIndexAnswer::TextCapacity(const TFilterField& field) const {
  // FieldNo counts from 1, the record manager's fields from 0.
  return FDataSet.RecordMgr().Fields().Items(field.FieldNo - 1).DisplaySize();
}

std::optional<Variant> TFilterIndexAnswer::KeyValue(const TFilterField& field,
                                                    const TFilterValue& value) const {
  switch (field.DataType) {
    case ftString: {
      if (!value.IsString()) return std::nullopt;
      std::string text = value.AsText();
      // A text longer than the field holds, or one containing a NUL, is refused.
      if (static_cast<int32_t>(text.size()) > TextCapacity(field) ||
          text.find('\0') != std::string::npos) {
        return std::nullopt;
      }
      return Variant(std::move(text));
    }
    case ftSmallint:
      if (auto n = WholeNumber(value, std::numeric_limits<int16_t>::min(),
                               std::numeric_limits<int16_t>::max())) {
        return Variant(static_cast<long long>(*n));
      }
      return std::nullopt;
    case ftWord:
      // Each integer type takes only whole numbers in its range: ftWord refuses both -1 and 70000.
      if (auto n = WholeNumber(value, 0, std::numeric_limits<uint16_t>::max())) {
        return Variant(static_cast<long long>(*n));
      }
      return std::nullopt;
    case ftInteger:
    case ftAutoInc:
      if (auto n = WholeNumber(value, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max())) {
        return Variant(static_cast<long long>(*n));
      }
      return std::nullopt;
    case ftFloat:
    case ftCurrency: {
      if (!IsNumber(value)) return std::nullopt;
      const double d = value.AsFloat();
      if (!std::isfinite(d)) return std::nullopt;
      // An integer constant above ExactIntegerLimit may not equal its double form, so it is
      // refused.
      if (value.Kind() == TFilterValue::TKind::Integer && std::fabs(d) > ExactIntegerLimit) {
        return std::nullopt;
      }
      return Variant(d);
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
      if (value.Kind() != TFilterValue::TKind::DateTime) return std::nullopt;
      return Variant::FromDateTime(value.AsFloat());
    case ftBoolean:
      if (value.Kind() != TFilterValue::TKind::Boolean) return std::nullopt;
      return Variant(value.AsBoolean());
    default:
      return std::nullopt;
  }
}

void TFilterIndexAnswer::PrepareKey(const TFilterField& field, const TFilterValue* value,
                                    bool high) {
  // A zeroed buffer of record size; registering it as the high or low key buffer decides whether
  // the other key fields lie above or below every value.
  FKey.assign(static_cast<size_t>(FDataSet.RecBufSize()), 0);
  if (high) {
    FDataSet.SetKeyBufferHigh(FKey.data());
  } else {
    FDataSet.SetKeyBufferLow(FKey.data());
  }
  // An open bound leaves the field unset in the key.
  if (value == nullptr) return;
  // Callers hand over only values that KeyValue accepted, or null.
  const Variant key = value->IsNull() ? Variant::Null() : KeyValue(field, *value).value();
  FDataSet.DataSetSetFieldDataToRecBufAsVariant(FKey.data(), field.FieldNo - 1, key);
}

bool TFilterIndexAnswer::SearchBound(TIndexItem& index, const TFilterField& field,
                                     const TKeyBound& bound, bool lastAtOrBefore) {
  // The other key fields lie above every value to end a run after the bound's own keys,
  // below every value to begin it before them. A key without other fields (a unique index
  // on the field alone) can equal the search key: an exclusive bound then steps past it.
  const bool high = lastAtOrBefore == (bound.Open || bound.Inclusive);
  PrepareKey(field, bound.Open ? nullptr : &bound.Value, high);
  const bool exclusive = !bound.Open && !bound.Inclusive;
  const int mode =
      lastAtOrBefore ? (exclusive ? fmBelow : fmAtOrBelow) : (exclusive ? fmAbove : fmAtOrAbove);
  // Succeeds only when the search returns 0 and leaves the cursor on a key.
  return FDataSet.InternalSearchOnly(FKey.data(), mode, index.IndexName) == 0 &&
         index.Tree().CursorValid();
}

void TFilterIndexAnswer::CollectInterval(TIndexItem& index, const TFilterField& field,
                                         const TValueInterval& interval,
                                         std::vector<uint32_t>& out) {
  const bool descending = index.KeyFields.Items(0).Descending;
  // A descending first field reverses value order, so the run in index order starts at the
  // interval's High.
  const TKeyBound& first = descending ? interval.High : interval.Low;
  const TKeyBound& last = descending ? interval.Low : interval.High;
  if (!SearchBound(index, field, last, true)) return;
  // The last end is searched first; its address and a copy of its key are kept because the second
  // search moves the cursor and changes the current key buffer.
  const uint32_t stop = index.GetRecordAddress();
  const std::span<const uint8_t> current = index.GetCurrentKeyBuf();
  const std::vector<uint8_t> lastKey(current.begin(), current.end());
  if (!SearchBound(index, field, first, false)) return;
  // The run is empty when its first key lies beyond its last.
  if (index.CompareWithCurrentKey(nullptr, lastKey) < 0) return;
  TCompoundList run;
  // Gathers from the cursor forward to the record at stop; the addresses arrive in run.Keys.
  index.CollectRange(0, run, fmAtOrAbove, stop);
  out.insert(out.end(), run.Keys.begin(), run.Keys.end());
}

std::vector<uint32_t> TFilterIndexAnswer::Collect(TIndexItem& index, const TFilterField& field,
                                                  const std::vector<TValueInterval>& intervals) {
  std::vector<uint32_t> addresses;
  // Intervals are appended one after another, so overlapping intervals list a record more than
  // once.
  for (const TValueInterval& interval : intervals) {
    CollectInterval(index, field, interval, addresses);
  }
  return addresses;
}

bool TFilterIndexAnswer::StartsWith(const TIndexItem& index, const std::string& prefix) const {
  const std::span<const uint8_t> entry = index.GetCurrentKeyBuf();
  // A key without a value in the first field begins with no text.
  if (entry.size() <= keyentry::NullFlagsOffset ||
      !keyentry::HasValue(entry.data() + keyentry::NullFlagsOffset, 0)) {
    return false;
  }
  // After the null flags, at KeyDataOffset, comes a 16-bit little-endian length and then the text;
  // each read is checked against the entry's size.
  const size_t at = keyentry::NullFlagsOffset + static_cast<size_t>(index.KeyDataOffset);
  if (at + keydata::StringLengthSize > entry.size()) return false;
  const size_t length = le::GetU16(entry.data() + at);
  const size_t text = at + keydata::StringLengthSize;
  // A key shorter than the prefix cannot begin with it; otherwise only its first prefix-length
  // bytes are compared, under the index's collation and case rule.
  if (length < prefix.size() || text + length > entry.size()) return false;
  const int n = static_cast<int>(prefix.size());
  const TCompareKeysFunc compare = index.Manager().SortFunction();
  return compare(reinterpret_cast<const char*>(entry.data() + text), prefix.data(), n, n,
                 index.KeyFields.Items(0).CaseInsensitive, false) == 0;
}

std::vector<uint32_t> TFilterIndexAnswer::CollectPrefix(TIndexItem& index,
                                                        const TFilterField& field,
                                                        const std::string& prefix) {
  std::vector<uint32_t> addresses;
  // Keys that begin with the prefix sort at or after it; a descending field turns the run
  // round, so it is walked backwards from its end.
  const bool descending = index.KeyFields.Items(0).Descending;
  const TKeyBound bound = TKeyBound::At(TFilterValue::FromString(prefix));
  // In a descending index, keys at or above the prefix in value come before it, so the search
  // takes the last key at or before the prefix in index order and the walk goes backwards.
  if (!SearchBound(index, field, bound, descending)) return addresses;
  while (StartsWith(index, prefix)) {
    addresses.push_back(index.GetRecordAddress());
    // The walk stops at the first key that does not begin with the prefix, or when the cursor
    // cannot move.
    if (!(descending ? index.Prior() : index.Next())) break;
  }
  return addresses;
}
