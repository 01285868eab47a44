// TVorDataSet: search-key buffers and the searches through the indexes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/dataset/FilterMgr.h"
#include "engine/dataset/VorDataSet.h"
#include "engine/dataset/VorDataSetAccess.h"
#include "engine/storage/DBLogger.h"
#include "engine/storage/VorErrors.h"
#include "platform/Collation.h"
#include "platform/Exception.h"

namespace {

constexpr const char* Unit = "vorDataUnit";

// Same mapping as the range markers: the below and above flags become their markers, any other
// value compares as a value.
int32_t MarkerOf(int32_t flag) {
  if (flag == dsbuf::NullFlagBelow) return KeyMarkerBelow;
  if (flag == dsbuf::NullFlagAbove) return KeyMarkerAbove;
  return KeyMarkerValue;
}

// True when any entry collates equal to name under CollateAnsi, called with its last argument
// true; an empty list matches nothing.
bool Listed(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
    return platform::CollateAnsi(n.data(), static_cast<int>(n.size()), name.data(),
                                 static_cast<int>(name.size()), true) == 0;
  });
}

// Mode 5 asks the tree for the first key at or above and, failing that, at or below.
int FindWithMode(TIndexItem& index, int mode) {
  if (mode != fmNearest) return index.Find(mode);
  const int r = index.Find(fmAtOrAbove);
  return r == 0 ? 0 : index.Find(fmAtOrBelow);
}

}  // namespace

// ---- search-key buffers ----

void TVorDataSet::InitKeyBuffer(uint8_t* buffer, bool markKeyFields) {
  // Zeroes the whole record buffer; with markKeyFields each visible key field of the current index
  // is flagged below and the trailer key state set below, so a search starts before every value of
  // the unset fields.
  CheckDataSetOpen();
  std::memset(buffer, 0, static_cast<size_t>(FRecBufSize));
  if (!markKeyFields) return;
  if (TIndexItem* index = CurrentIndexItem()) {
    for (int i = 0; i < index->KeyFields.Count(); ++i) {
      const TKeyFieldItem& key = index->KeyFields.Items(i);
      if (!key.Hidden) buffer[key.NullFlagOffset] = dsbuf::NullFlagBelow;
    }
  }
  SetTrailerKeyState(buffer, dsbuf::KeyStateBelow);
}

// Flags every field below, so an at-or-above search from the buffer reaches the index's first key,
// as DataSetFirst uses it; SetKeyBufferHigh is its mirror for DataSetLast.
void TVorDataSet::SetKeyBufferLow(uint8_t* buffer) {
  InitRecordBuffer(buffer);
  const TInternalFields& fields = FRecordMgr->Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    buffer[fields.Items(i).NullFlagOffset()] = dsbuf::NullFlagBelow;
  }
  SetTrailerKeyState(buffer, dsbuf::KeyStateBelow);
}

void TVorDataSet::SetKeyBufferHigh(uint8_t* buffer) {
  InitRecordBuffer(buffer);
  const TInternalFields& fields = FRecordMgr->Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    buffer[fields.Items(i).NullFlagOffset()] = dsbuf::NullFlagAbove;
  }
  SetTrailerKeyState(buffer, dsbuf::KeyStateAbove);
}

// Unlisted, non-hidden key fields that are still null get the below or above flag, so a partial
// key spans all their values: for an index on A,B with only A listed and high false, B is flagged
// below and an at-or-above search lands on the first record with that A.
void TVorDataSet::MarkUnsetKeyFields(uint8_t* buffer, const std::string& indexName,
                                     const std::vector<std::string>& fieldNames, bool high) {
  TIndexItem& index = IndexByName(indexName, "TVorDataSet.MarkUnsetKeyFields");
  const uint8_t flag = high ? dsbuf::NullFlagAbove : dsbuf::NullFlagBelow;
  for (int i = 0; i < index.KeyFields.Count(); ++i) {
    const TKeyFieldItem& key = index.KeyFields.Items(i);
    if (key.Hidden || Listed(fieldNames, key.FieldName)) continue;
    if (buffer[key.NullFlagOffset] == record::NullFlagNull) buffer[key.NullFlagOffset] = flag;
  }
  SetTrailerKeyState(buffer, high ? dsbuf::KeyStateAbove : dsbuf::KeyStateBelow);
}

// A trailer key state of 0 or less marks an ordinary record and yields no markers, which callers
// pass as nullptr; otherwise one marker per key field, the hidden field taking the trailer state.
TKeyMarkers TVorDataSet::KeyMarkersFor(const TIndexItem& index, const uint8_t* buffer) const {
  TKeyMarkers markers;
  const int32_t state = GetTrailerKeyState(buffer);
  if (state <= 0) return markers;
  for (int i = 0; i < index.KeyFields.Count(); ++i) {
    const TKeyFieldItem& key = index.KeyFields.Items(i);
    markers.push_back(MarkerOf(key.Hidden ? state : buffer[key.NullFlagOffset]));
  }
  return markers;
}

// ---- searches ----

int TVorDataSet::InternalSearchOnly(const uint8_t* buffer, int mode, const std::string& indexName) {
  // Returns the tree's raw result, 0 when found; the index cursor moves, but RecBuf is neither
  // read nor changed.
  CheckDataSetOpen();
  TAccessScope scope(*this, false);
  TIndexItem& index = IndexByName(indexName, "TVorDataSet.InternalSearchOnly");
  const TKeyMarkers markers = KeyMarkersFor(index, buffer);
  index.SetSearchKeyFromRecord(RecordSpan(buffer), markers.empty() ? nullptr : &markers);
  const int result = FindWithMode(index, mode);
  scope.End();
  return result;
}

// Tries in order a positional skip inside a navigation sequence, one step from a cursor still
// standing on RecBuf's record, then a search by RecBuf's key; a found record is read into RecBuf
// with the current index's record number, and read-ahead is refilled unless it already holds that
// address.
bool TVorDataSet::InternalFind(int mode, const std::string& indexName) {
  constexpr const char* Context = "TVorDataSet.InternalFind";
  CheckDataSetOpen();
  TAccessScope scope(*this, false);
  TIndexItem& index = IndexByName(indexName, Context);
  TIndexItem* current = CurrentIndexItem();
  uint8_t* rec = FRecBuf.data();
  bool found = false;
  bool searched = false;
  if (FNavMode == 2) {
    // Only stepping and exact modes keep a positional meaning; any other mode inside a sequence
    // raises error 8581.
    if (mode != fmBelow && mode != fmAbove && mode != fmExact && mode != fmExactVisible) {
      RaiseDatabaseError(8581, Context, "Unexpected seek type in Internal Find");
    }
    const int32_t recNo = GetTrailerRecNo(rec);
    // Positional only while the cursor still describes a position in this index.
    if (&index == current && recNo > 0 && index.Tree().PathValid() && index.Tree().CursorValid()) {
      searched = true;
      // Skips from the cursor's record number to RecBuf's, then steps once: with RecBuf at 40 and
      // the cursor at 37, SkipKeys(3) reaches 40 and fmAbove's Next lands on 41.
      found = index.SkipKeys(static_cast<int>(recNo - index.GetRecNo()));
      if (found && mode == fmBelow) found = index.Prior();
      if (found && mode == fmAbove) found = index.Next();
    }
  }
  if (!searched && (mode == fmAbove || mode == fmBelow || mode == fmExact) && &index == current &&
      CursorOnRecBuf(index)) {
    searched = true;
    found = mode == fmExact || (mode == fmAbove ? index.Next() : index.Prior());
  }
  if (!searched) {
    const TKeyMarkers markers = KeyMarkersFor(index, rec);
    index.SetSearchKeyFromRecord(RecordSpan(rec), markers.empty() ? nullptr : &markers);
    found = FindWithMode(index, mode) == 0;
  }
  bool result = false;
  if (found && index.Tree().CursorValid()) {
    const uint32_t address = index.GetRecordAddress();
    if (address != 0) {
      ReadIntoRecBuf(address, true);
      // A search through another index leaves the current index elsewhere; an exact search by the
      // record read puts it on the same record, so its record number goes into the trailer.
      if (&index != current) {
        VOR_ASSERT(current != nullptr, "Current Index item is not assigned", Unit);
        current->SetSearchKeyFromRecord(RecordSpan(rec), nullptr);
        VOR_ASSERT(current->Find(fmExact) == 0, "Key found but not in current index", Unit);
      }
      SetRecordTrailer(rec, current != nullptr ? static_cast<int32_t>(current->GetRecNo()) : 0,
                       address);
      FRecordState = 1;
      if (FReadAheadEnabled && FReadAhead->FindByAddress(address) == nullptr) {
        FillReadAhead(FReadAheadCount, FReadAheadMode);
      }
      // Later fills use mode 3 until DataSetNext or DataSetPrior set a direction again.
      FReadAheadMode = 3;
      result = true;
    }
  }
  scope.End();
  return result;
}

bool TVorDataSet::CursorOnRecBuf(TIndexItem& index) {
  // The bracket has read the header: a change of the table since the cursor was placed has
  // invalidated the path, so a valid cursor still describes the index as it is.
  const uint8_t* rec = FRecBuf.data();
  if (FRecordState != 1 || GetTrailerKeyState(rec) != dsbuf::KeyStateNormal ||
      !index.Tree().PathValid() || !index.Tree().CursorValid()) {
    return false;
  }
  const uint32_t address = GetTrailerAddress(rec);
  if (address == 0 || index.GetRecordAddress() != address) return false;
  // The whole key, record id included, is unique: equal to RecBuf's, the cursor stands where
  // a search by RecBuf's key would put it.
  const auto size = static_cast<size_t>(index.Tree().MaxKeySize());
  if (FStepKey.size() < size) FStepKey.assign(size, 0);
  const std::span<uint8_t> key(FStepKey.data(), size);
  index.BuildKeyToBuffer(key, RecordSpan(rec), nullptr);
  return index.CompareWithCurrentKey(nullptr, key) == 0;
}

// A key past the high end is clamped to it only for modes that may move down, and one below the
// low end only for modes that may move up; the clamped record must lie inside the other bound.
// Under a filter the position then moves to the nearest passing record, 0 meaning not found.
bool TVorDataSet::FindKeyInRange(int mode, const std::string& indexName) {
  bool found = InternalFind(mode, indexName);
  if (found && FRangeActive) {
    found = FRangeValid;
    TIndexItem* current = CurrentIndexItem();
    if (found && current != nullptr) {
      if (current->CompareWithCurrentKey(&FRangeMarkers[1], FRangeKeyBuf[1]) < 0) {
        found = (mode == fmBelow || mode == fmAtOrBelow || mode == fmNearest) &&
                MoveToRangeEnd(1) && InRange(current->GetCurrentKeyBuf(), 0);
      }
      if (found && current->CompareWithCurrentKey(&FRangeMarkers[0], FRangeKeyBuf[0]) > 0) {
        found = (mode == fmAtOrAbove || mode == fmAbove || mode == fmNearest) &&
                MoveToRangeEnd(0) && InRange(current->GetCurrentKeyBuf(), 1);
      }
    }
  }
  if (found && FilterActive()) {
    const uint32_t address = GetTrailerAddress(FRecBuf.data());
    const uint32_t nearest = FFilterMgr->InternalFindNearestRecAddr(address, mode);
    found = nearest != 0;
    if (found && nearest != address) found = SetToRecord(nearest, nullptr, true, false);
  }
  return found;
}

bool TVorDataSet::FindKeyFromBuffer(const uint8_t* keyBuffer, int mode, bool returnOnMiss,
                                    const std::string& indexName) {
  CheckDataSetOpen();
  // The record to go back to on a miss: the one last read from the file.
  const std::vector<uint8_t> before(FRecordMgr->CurrentRecord().begin(),
                                    FRecordMgr->CurrentRecord().end());
  SetRecBuf(keyBuffer);
  const bool found = FindKeyInRange(mode, indexName);
  // The saved record becomes current again and serves as the key of a nearest search, which
  // reloads RecBuf near where it stood.
  if (!found && returnOnMiss) {
    FRecordMgr->KeepAsCurrent(before);
    FindRecordByKey(fmNearest, FRecBuf.data());
  }
  return found;
}

// The search key comes from the record manager's current record, not from buffer, which only
// receives the record found; returns its address, or 0 on a miss.
uint32_t TVorDataSet::FindRecordByKey(int mode, uint8_t* buffer) {
  CheckDataSetOpen();
  TAccessScope scope(*this, false);
  TIndexItem& index = IndexByName(FCurrentIndexName, "TVorDataSet.FindRecordByKey");
  index.SetSearchKeyFromRecord(FRecordMgr->CurrentRecord(), nullptr);
  if (FindWithMode(index, mode) != 0) {
    scope.End();
    return 0;
  }
  const uint32_t address = index.GetRecordAddress();
  VOR_ASSERT(address != 0, "Address of 0 return from successful search", Unit);
  if (buffer == FRecBuf.data()) {
    ReadIntoRecBuf(address, true);
  } else {
    ReadRecordInto(address, buffer);
  }
  SetRecordTrailer(buffer, static_cast<int32_t>(index.GetRecNo()), address);
  // A nearest match may lie outside the range, so the cached ends are dropped and the position
  // clamped to the range.
  if (mode == fmNearest) {
    InvalidateRangeCaches();
    CheckRangeBounds();
  }
  scope.End();
  return address;
}

bool TVorDataSet::RefreshRecord(uint8_t* buffer, bool exact) {
  TAccessScope scope(*this, false);
  // Buffered neighbours may be stale copies, so they are discarded before rereading.
  FReadAhead->Empty();
  const bool found = FindRecordByKey(exact ? fmExact : fmNearest, buffer) != 0;
  scope.End();
  return found;
}

// Positions the current index on RecBuf's key; a missing key raises 8708, while an address other
// than the expected nonzero one is only logged.
void TVorDataSet::RefreshDataSetIndex(uint32_t address) {
  constexpr const char* Context = "TVorDataSet.RefreshDataSetIndex";
  CheckDataSetOpen();
  TIndexItem& index = IndexByName(FCurrentIndexName, Context);
  index.SetSearchKeyFromRecord(RecordSpan(FRecBuf.data()), nullptr);
  if (index.Find(fmExact) != 0) RaiseDatabaseError(8708, Context);
  if (address != 0 && index.GetRecordAddress() != address) {
    EngineLogger().Log(FTableName, "RefreshDataSetIndex failed");
  }
}
