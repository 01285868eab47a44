// TVorDataSet: the engine's First, Last, Next and Prior, navigation sequences, the read-ahead
// buffer and the framework's ring moves that wrap them.
//
// Scrolling within one sequence moves the index cursor from the record it stands on (one
// SkipKeys and one step) instead of searching by key, and takes neighbours from the
// read-ahead buffer while its fill is young; a bracket that sees the table changed ends the
// positional mode, so that rows are neither repeated nor skipped when others insert or delete.
#include <cstring>
#include <exception>

#include "engine/dataset/FilterMgr.h"
#include "engine/dataset/VorDataSet.h"
#include "engine/dataset/VorDataSetAccess.h"
#include "engine/storage/VorCommon.h"
#include "engine/storage/VorErrors.h"
#include "platform/Exception.h"

namespace {

constexpr const char* Unit = "vorDataUnit";

}  // namespace

bool TVorDataSet::DataSetFirst() {
  CheckDataSetOpen();
  if (FilterActive()) return FilterStep(0, 0);
  SetKeyBufferLow(FRecBuf.data());
  if (!FRangeActive) return FindKeyInRange(fmAtOrAbove, FCurrentIndexName);
  if (!FRangeValid) return false;
  TIndexItem* current = CurrentIndexItem();
  return MoveToRangeEnd(0) && current != nullptr && InRange(current->GetCurrentKeyBuf(), 1);
}

bool TVorDataSet::DataSetLast() {
  CheckDataSetOpen();
  if (FilterActive()) return FilterStep(2, 0);
  SetKeyBufferHigh(FRecBuf.data());
  if (!FRangeActive) return FindKeyInRange(fmAtOrBelow, FCurrentIndexName);
  if (!FRangeValid) return false;
  TIndexItem* current = CurrentIndexItem();
  return MoveToRangeEnd(1) && current != nullptr && InRange(current->GetCurrentKeyBuf(), 0);
}

bool TVorDataSet::DataSetNext() {
  CheckDataSetOpen();
  if (FilterActive()) return FilterStep(1, 1);
  bool found = TakeFromReadAhead(2);
  if (!found) {
    FReadAheadMode = 2;
    found = InternalFind(fmAbove, FCurrentIndexName);
    if (found && FRangeActive) {
      TIndexItem* current = CurrentIndexItem();
      found = current != nullptr && InRange(current->GetCurrentKeyBuf(), 0) &&
              InRange(current->GetCurrentKeyBuf(), 1);
    }
  }
  if (found && FNavMode == 1) FNavMode = 2;
  return found;
}

bool TVorDataSet::DataSetPrior() {
  CheckDataSetOpen();
  if (FilterActive()) return FilterStep(1, -1);
  bool found = TakeFromReadAhead(1);
  if (!found) {
    FReadAheadMode = 1;
    found = InternalFind(fmBelow, FCurrentIndexName);
    if (found && FRangeActive) {
      TIndexItem* current = CurrentIndexItem();
      found = current != nullptr && InRange(current->GetCurrentKeyBuf(), 0) &&
              InRange(current->GetCurrentKeyBuf(), 1);
    }
  }
  if (found && FNavMode == 1) FNavMode = 2;
  return found;
}

// ---- navigation sequences ----

void TVorDataSet::BeginNavigation(uint8_t mode) {
  if (FNavDepth == 0) FNavMode = mode;
  ++FNavDepth;
}

void TVorDataSet::EndNavigation() {
  if (FNavDepth > 0) --FNavDepth;
  if (FNavDepth == 0) FNavMode = 0;
}

void TVorDataSet::ResetNavigation() {
  FNavDepth = 0;
  FNavMode = 0;
}

namespace {

// Runs one of the framework's ring moves as a navigation sequence.
template <typename Move>
auto InSequence(TVorDataSet& dataSet, Move&& move) -> decltype(move()) {
  dataSet.BeginNavigation(1);
  try {
    auto result = move();
    dataSet.EndNavigation();
    return result;
  } catch (...) {
    dataSet.EndNavigation();
    throw;
  }
}

}  // namespace

bool TVorDataSet::GetNextRecord() {
  return InSequence(*this, [this] { return TDataSet::GetNextRecord(); });
}

bool TVorDataSet::GetPriorRecord() {
  return InSequence(*this, [this] { return TDataSet::GetPriorRecord(); });
}

int TVorDataSet::GetNextRecords() {
  return InSequence(*this, [this] { return TDataSet::GetNextRecords(); });
}

int TVorDataSet::GetPriorRecords() {
  return InSequence(*this, [this] { return TDataSet::GetPriorRecords(); });
}

void TVorDataSet::Resync(TResyncMode mode) {
  FReadAheadEnabled = true;
  FReadAheadCount = BufferCount();
  BeginNavigation(1);
  std::exception_ptr failure;
  try {
    FBracketDeferred = !FReadLocked;
    TDataSet::Resync(mode);
  } catch (...) {
    failure = std::current_exception();
  }
  FBracketDeferred = false;
  // The bracket ends even when it was held before: a post or delete leaves its write lock
  // for this resynchronisation to give back.
  try {
    EndAccess();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  ResetNavigation();
  FReadAheadEnabled = false;
  if (failure) std::rethrow_exception(failure);
}

// ---- read-ahead ----

void TVorDataSet::FillReadAhead(int32_t count, uint8_t mode) {
  if (!FReadAheadEnabled || FReadAheadMode == 0 || FReadAheadCount <= 1) return;
  TIndexItem* current = CurrentIndexItem();
  VOR_ASSERT(current != nullptr, "Current Index item is not assigned", Unit);
  FReadAhead->Empty();
  if (FReadAhead->KeyBufSize() < current->Tree().MaxKeySize() ||
      FReadAhead->RecBufSize() != FRecBufSize) {
    SetupReadAhead();
  }
  current->Tree().FillReadAhead(mode, count, *FReadAhead);
  FReadAhead->SetFillTime(ElapsedTicks());
  if (FRangeActive) {
    const int n = FReadAhead->Count();
    const auto inRange = [&](int i) {
      const std::span<const uint8_t> key(FReadAhead->Items(i).KeyBuf,
                                         static_cast<size_t>(current->Tree().MaxKeySize()));
      return InRange(key, 0) && InRange(key, 1);
    };
    if (!(FRangeValid && n > 0 && inRange(0) && inRange(n - 1))) {
      for (int i = n - 1; i >= 0; --i) {
        if (!FRangeValid || !inRange(i)) FReadAhead->DeleteItem(i);
      }
      for (int i = 1; i < FReadAhead->Count(); ++i) {
        VOR_ASSERT(FReadAhead->Items(i).RecNo == FReadAhead->Items(i - 1).RecNo + 1,
                   "Read ahead buffer recno's are out of sync", Unit);
      }
    }
  }
  for (int i = 0; i < FReadAhead->Count(); ++i) {
    TReadAheadBufferItem& item = FReadAhead->Items(i);
    ReadRecordInto(item.Address, item.RecBuf);
    SetRecordTrailer(item.RecBuf, item.RecNo, item.Address);
  }
}

bool TVorDataSet::TakeFromReadAhead(uint8_t mode) {
  if (FReadAhead->Count() == 0 || !FReadAhead->IsFresh(ElapsedTicks())) return false;
  const uint32_t address = GetTrailerAddress(FRecBuf.data());
  TReadAheadBufferItem* item = mode == 3   ? FReadAhead->FindByAddress(address)
                               : mode == 1 ? FReadAhead->PriorOf(address)
                                           : FReadAhead->NextOf(address);
  if (item == nullptr) return false;
  std::memcpy(FRecBuf.data(), item->RecBuf, static_cast<size_t>(FRecBufSize));
  SetRecordTrailer(FRecBuf.data(), item->RecNo, item->Address);
  FRecordMgr->KeepAsCurrent(RecordSpan(FRecBuf.data()));
  if (item->Address != FBlobOwner) ResetBlobs(item->Address);
  FRecordState = 1;
  return true;
}
