// TVorDataSet: the key range of the current index, its cached end record numbers, record
// counts and record numbers.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/dataset/FilterMgr.h"
#include "engine/dataset/VorDataSet.h"
#include "engine/dataset/VorDataSetAccess.h"
#include "engine/storage/DBLogger.h"
#include "engine/storage/LittleEndian.h"
#include "engine/storage/VorErrors.h"
#include "platform/Exception.h"

namespace {

// Turns a key field's null flag in a range record buffer into the marker the index compares with;
// a hidden field yields KeyMarkerBelow for bound 0 and KeyMarkerAbove for bound 1.
int32_t RangeMarker(const TKeyFieldItem& key, const uint8_t* buffer, int bound) {
  // The hidden record-id field never takes part: the range covers every record of its keys.
  const int32_t flag = key.Hidden ? (bound == 0 ? dsbuf::NullFlagBelow : dsbuf::NullFlagAbove)
                                  : buffer[key.NullFlagOffset];
  if (flag == dsbuf::NullFlagBelow) return KeyMarkerBelow;
  if (flag == dsbuf::NullFlagAbove) return KeyMarkerAbove;
  return KeyMarkerValue;
}

}  // namespace

// Opens the range fully: each sized bound buffer is zeroed and every field flagged below (bound 0)
// or above (bound 1), with the matching trailer key state, so the low end sorts before every key
// and the high end after; unsized buffers are skipped.
void TVorDataSet::ResetRange() {
  FRangeActive = false;
  FRangeValid = false;
  const TInternalFields& fields = FRecordMgr->Fields();
  for (int bound = 0; bound < 2; ++bound) {
    std::vector<uint8_t>& buffer = FRangeRecBuf[bound];
    if (buffer.empty()) continue;
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    const uint8_t flag = bound == 0 ? dsbuf::NullFlagBelow : dsbuf::NullFlagAbove;
    for (int i = 0; i < fields.Count(); ++i) buffer[fields.Items(i).NullFlagOffset()] = flag;
    SetTrailerKeyState(buffer.data(), bound == 0 ? dsbuf::KeyStateBelow : dsbuf::KeyStateAbove);
  }
}

void TVorDataSet::SetRangeActive(bool active) {
  CheckDataSetOpen();
  if (active) {
    TIndexItem& index = IndexByName(FCurrentIndexName, "TVorDataSet.SetRangeActive");
    for (int bound = 0; bound < 2; ++bound) {
      // For each bound, one marker per key field is taken from that bound's range record buffer,
      // and the zeroed FRangeKeyBuf is rebuilt from the buffer with those markers.
      TKeyMarkers& markers = FRangeMarkers[bound];
      markers.clear();
      for (int i = 0; i < index.KeyFields.Count(); ++i) {
        markers.push_back(RangeMarker(index.KeyFields.Items(i), FRangeRecBuf[bound].data(), bound));
      }
      std::fill(FRangeKeyBuf[bound].begin(), FRangeKeyBuf[bound].end(), uint8_t{0});
      index.BuildKeyToBuffer(FRangeKeyBuf[bound], RecordSpan(FRangeRecBuf[bound].data()), &markers);
    }
    // The range is valid when the low key compares at most equal to the high key (a result below
    // 1); an inverted range stays active but invalid, so counts answer 0 and First, Last and range
    // finds fail.
    FRangeValid = index.CompareKeyBuffers(FRangeKeyBuf[0].data(), FRangeKeyBuf[1].data(),
                                          &FRangeMarkers[1], &FRangeMarkers[0]) < 1;
  } else {
    ResetRange();
  }
  FRangeActive = active;
  // Cached ends and buffered neighbours belong to the old range, so both are dropped, and an
  // active filter is prepared again.
  InvalidateRangeCaches();
  FReadAhead->Empty();
  if (FilterActive()) InternalPrepareFilter();
}

// Bound 0 holds when the low key is not above the entry (c <= 0), bound 1 when the high key is not
// below it (c >= 0); with low key 10 and entry 12, c is negative, so bound 0 holds. With no
// current index nothing is in range.
bool TVorDataSet::InRange(std::span<const uint8_t> keyEntry, int bound) {
  bound = Bound(bound);
  TIndexItem* index = CurrentIndexItem();
  if (index == nullptr) return false;
  const int c = index->CompareKeyBuffers(FRangeKeyBuf[bound].data(), keyEntry.data(), nullptr,
                                         &FRangeMarkers[bound]);
  return bound == 0 ? c <= 0 : c >= 0;
}

// The trailer past the table record in each range record buffer serves as that end's cache of
// record number and address, which GetRangeEndRecNo reads back.
void TVorDataSet::SetRangeEndCache(int bound, int32_t recNo, uint32_t address) {
  uint8_t* trailer = FRangeRecBuf[bound].data() + TableRecordSize();
  le::PutU32(trailer + dsbuf::TrailerAddressOffset, address);
  le::PutU32(trailer + dsbuf::TrailerRecNoOffset, static_cast<uint32_t>(recNo));
  FRangeRecNoValid[bound] = true;
}

// Loads the first record at or above the low key (bound 0) or the last at or below the high key
// (bound 1) as current; true means only that a record was found, so callers check the opposite
// bound themselves.
bool TVorDataSet::MoveToRangeEnd(int bound) {
  constexpr const char* Context = "TVorDataSet.MoveToRangeEnd";
  CheckDataSetOpen();
  bound = Bound(bound);
  TIndexItem* index = CurrentIndexItem();
  if (index == nullptr) RaiseDatabaseErrorFmt(9997, Context, "Index %s", this, {FCurrentIndexName});
  TAccessScope scope(*this, false);
  index->SetSearchKeyFromKeyBuf(FRangeKeyBuf[bound], &FRangeMarkers[bound]);
  bool found = index->Find(bound == 1 ? fmAtOrBelow : fmAtOrAbove) == 0;
  if (found) {
    const uint32_t address = index->GetRecordAddress();
    found = address != 0;
    if (found) {
      uint8_t* rec = FRecBuf.data();
      ReadIntoRecBuf(address, true);
      const auto recNo = static_cast<int32_t>(index->GetRecNo());
      SetRecordTrailer(rec, recNo, address);
      FRecordState = 1;
      // Cached only when the range holds records: an empty range answers 0.
      if (InRange(index->GetCurrentKeyBuf(), 1 - bound)) {
        SetRangeEndCache(bound, recNo, address);
      }
    }
  }
  scope.End();
  return found;
}

// Returns the index-wide record number of the range's first or last record, or 0 when the range is
// inactive, invalid or empty; a searched result, 0 included, stays cached until the caches are
// invalidated.
int32_t TVorDataSet::GetRangeEndRecNo(int bound) {
  constexpr const char* Context = "TVorDataSet.GetRangeEndRecNo";
  bound = Bound(bound);
  if (!FRangeActive || !FRangeValid) return 0;
  uint8_t* cache = FRangeRecBuf[bound].data();
  if (FRangeRecNoValid[bound]) return GetTrailerRecNo(cache);
  TIndexItem* index = CurrentIndexItem();
  if (index == nullptr) RaiseDatabaseErrorFmt(9997, Context, "Index %s", this, {FCurrentIndexName});
  TAccessScope scope(*this, false);
  index->SetSearchKeyFromKeyBuf(FRangeKeyBuf[bound], &FRangeMarkers[bound]);
  int32_t recNo = 0;
  uint32_t address = 0;
  if (index->Find(bound == 1 ? fmAtOrBelow : fmAtOrAbove) == 0) {
    // Found beyond the other end: nothing lies in the range.
    const std::span<const uint8_t> key = index->GetCurrentKeyBuf();
    if (InRange(key, 1 - bound)) {
      recNo = static_cast<int32_t>(index->GetRecNo());
      address = index->GetRecordAddress();
    }
  }
  SetRangeEndCache(bound, recNo, address);
  // The cursor goes back onto the record the dataset stands on.
  if (FRecordState != 0) PositionCurrentIndex();
  scope.End();
  return recNo;
}

// Returns true when the cursor is inside the range or there is nothing to check; a cursor below
// the low end or above the high end is moved onto that end, loading its record, and false is
// returned.
bool TVorDataSet::CheckRangeBounds() {
  if (!FRangeActive || !FRangeValid) return true;
  TIndexItem* index = CurrentIndexItem();
  if (index == nullptr || !index->Tree().CursorValid()) return true;
  if (index->CompareWithCurrentKey(&FRangeMarkers[0], FRangeKeyBuf[0]) > 0) {
    MoveToRangeEnd(0);
    return false;
  }
  if (index->CompareWithCurrentKey(&FRangeMarkers[1], FRangeKeyBuf[1]) < 0) {
    MoveToRangeEnd(1);
    return false;
  }
  return true;
}

// ---- counting and numbering ----

int32_t TVorDataSet::DataSetRecordCount() {
  if (!FOpened) return 0;
  if (FilterActive()) {
    // A record filter hook reads the records, which only a bracket keeps consistent.
    std::optional<TAccessScope> scope;
    if (HasRecordFilter() && !ConnectionInQuery()) scope.emplace(*this, false);
    const int32_t count = FFilterMgr->FilteredCount();
    if (scope) scope->End();
    return count;
  }
  if (!FRangeActive) {
    TAccessScope scope(*this, false);
    TIndexItem& index = IndexByName(FCurrentIndexName, "TVorDataSet.RecordCount");
    const auto total = static_cast<int32_t>(index.TotalKeys());
    scope.End();
    return total;
  }
  if (!FRangeValid) return 0;
  // The cached ends hold only while the table is unchanged, which the bracket's header read
  // tells: a count costs that read, never a search.
  TAccessScope scope(*this, false);
  const int32_t first = GetRangeEndRecNo(0);
  const int32_t last = GetRangeEndRecNo(1);
  scope.End();
  // Either end at 0 means the range holds no record. With ends 11 and 20 the count is 20 - 11 + 1
  // = 10.
  if (first <= 0 || last <= 0) return 0;
  const int32_t count = last - first + 1;
  if (count > 0 && Active() && RecNo() == 0) {
    EngineLogger().Log(FTableName, "Invalid recno/count. Resetting to range start");
  }
  return std::max(count, 0);
}

// Trailer numbers count through the whole index; under a range they become relative to its start,
// so with start 11 a trailer number of 15 gives 5. An active filter supplies its own start.
int32_t TVorDataSet::GetBufferRecNo(const uint8_t* buffer) {
  CheckDataSetOpen();
  int32_t recNo = GetTrailerRecNo(buffer);
  if (FRangeActive && recNo > 0) {
    const int32_t start = FilterActive() ? FFilterMgr->StartRecNo() : GetRangeEndRecNo(0);
    if (start > 0) recNo = recNo - start + 1;
  }
  return recNo;
}

// Maps a 1-based number to an index-wide one and moves there, returning the address, or -1 when n
// is not positive, lies past the last record or has no address. With a range starting at 11, n = 5
// gives target 15.
int64_t TVorDataSet::DataSetSetRecNo(int32_t n) {
  CheckDataSetOpen();
  if (n <= 0) return -1;
  TAccessScope scope(*this, false);
  int64_t target = n;
  int64_t last = 0;
  if (FRangeActive) {
    const int32_t start = FilterActive() ? FFilterMgr->StartRecNo() : GetRangeEndRecNo(0);
    last = GetRangeEndRecNo(1);
    if (start > 0) target = target + start - 1;
  } else {
    last = DataSetRecordCount();
  }
  if (target <= 0 || target > last) {
    scope.End();
    return -1;
  }
  TIndexItem& index = IndexByName(FCurrentIndexName, "TVorDataSet.SetRecNo");
  const uint32_t address = index.GetAddressByRecNo(target);
  if (address == 0) {
    scope.End();
    return -1;
  }
  SetToRecord(address, nullptr, true, false);
  scope.End();
  return address;
}
