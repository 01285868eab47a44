// TVorDataSet: adding, updating and deleting records with every index and blob kept in
// step, and loading a stored record into the working buffer.
//
// Every write checks everything that can refuse it (privileges, read-only, record identity,
// key violations) before it changes the first byte, so that a refused write leaves the table
// as it was. Failures after that point are I/O failures; the connection's transaction undoes
// what was written.
#include <cstring>
#include <vector>

#include "engine/dataset/FilterMgr.h"
#include "engine/dataset/VorDataSet.h"
#include "engine/dataset/VorDataSetAccess.h"
#include "engine/storage/DBLogger.h"
#include "engine/storage/LittleEndian.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/FieldValue.h"
#include "engine/tables/RecordLayout.h"
#include "engine/tables/TableHeader.h"
#include "platform/Exception.h"

namespace {

constexpr const char* Unit = "vorDataUnit";

// Sets the header's Dirty flag when the scope ends, once the operation got past its checks,
// so that the bracket's end writes what the operation changed even when it failed half-way.
class TDirtyOnExit {
 public:
  explicit TDirtyOnExit(TTableHeader& header) : FHeader(header) {}
  ~TDirtyOnExit() {
    if (FArmed) FHeader.SetDirty(true);
  }
  TDirtyOnExit(const TDirtyOnExit&) = delete;
  TDirtyOnExit& operator=(const TDirtyOnExit&) = delete;
  void Arm() { FArmed = true; }

 private:
  TTableHeader& FHeader;
  bool FArmed = false;
};

std::string IndexText(const TIndexItem& item, int position) {
  return item.IndexName + ". Index " + std::to_string(position);
}

}  // namespace

void TVorDataSet::ReadIntoRecBuf(uint32_t address, bool keep) {
  FRecordMgr->ReadRecord(address, Span(FRecBuf.data()), keep);
  if (address != FBlobOwner) ResetBlobs(address);
}

void TVorDataSet::ReadRecordInto(uint32_t address, uint8_t* buffer) {
  FRecordMgr->ReadRecord(address, Span(buffer), false);
}

bool TVorDataSet::ReadIfPresent(uint32_t address, uint8_t* buffer) {
  // An address from a bookmark or an old buffer may no longer name a block at all.
  if (address == 0 || !FTableDef->RecordInterface()->IsPlausibleBlock(address)) {
    std::memset(buffer, 0, static_cast<size_t>(FRecBufSize));
    return false;
  }
  ReadRecordInto(address, buffer);
  return IsStoredRecord(buffer);
}

void TVorDataSet::ResetBlobs(uint32_t owner) {
  FRecordMgr->BlobMgr().ResetAll();
  FBlobOwner = owner;
}

void TVorDataSet::InitRecordBuffer(uint8_t* buffer) {
  CheckDataSetOpen();
  if (buffer == nullptr) buffer = FRecBuf.data();
  std::memset(buffer, 0, static_cast<size_t>(FRecBufSize));
  if (buffer == FRecBuf.data()) {
    ResetBlobs(0);
    FRecordState = 2;
  }
}

bool TVorDataSet::PositionCurrentIndex() {
  TIndexItem* index = CurrentIndexItem();
  if (index == nullptr) return false;
  index->SetSearchKeyFromRecord(RecordSpan(FRecBuf.data()), nullptr);
  return index->Find(fmExact) == 0;
}

void TVorDataSet::AddRecord(bool generateAutoInc) {
  constexpr const char* Context = "TVorDataSet.AddRecord";
  CheckDataSetOpen();
  CheckWritable(Context);
  CheckPrivilegePresent(FTableDef->Privileges(), privilege::InsertData);
  VOR_ASSERT(!FRecBuf.empty(), "Add record. RecBuf not assigned", Unit);
  const bool outer = FWriteLocked;
  TAccessScope scope(*this, true);
  TTableHeader& header = *FTableDef->TableHeader();
  {
    TDirtyOnExit dirty(header);
    uint8_t* rec = FRecBuf.data();
    const std::span<uint8_t> image(rec, static_cast<size_t>(TableRecordSize()));

    TInternalFields& fields = FRecordMgr->Fields();
    const int32_t autoInc = fields.AutoIncFieldIndex();
    uint32_t counter = 0;
    if (autoInc >= 0) {
      const TInternalFieldItem& field = fields.FieldByIndex(autoInc);
      const uint32_t next = header.LastAutoIncValue() + 1;
      counter = next - 1;
      if (generateAutoInc) {
        uint8_t value[4];
        le::PutU32(value, next);
        TFieldValue::Set(field, image, value);
        counter = next;
      } else if (!TFieldValue::IsNull(field, image)) {
        const auto given = static_cast<int32_t>(le::GetU32(rec + field.DataOffset()));
        // The counter never goes back: a value below it is the caller's to choose.
        if (given >= 0 && static_cast<uint32_t>(given) >= next) {
          counter = static_cast<uint32_t>(given);
        }
      }
    }
    const uint32_t id = header.LastRecordID() + 1;
    le::PutU32(rec + record::RecordIDOffset, id);
    le::PutU32(rec + record::SignatureOffset, FRecordSignature);
    rec[record::LiveMarkerOffset] = record::LiveMarker;

    for (int i = 0; i < FIndexMgr->Count(); ++i) {
      TIndexItem& index = FIndexMgr->Items(i);
      index.SetSearchKeyFromRecord(image, nullptr);
      if (index.Find(fmExact) == 0) {
        RaiseDatabaseErrorFmt(9729, Context, "Index %s", this, {index.IndexName});
      }
    }

    // Past every refusal. The counters move first, so that an id is never handed out twice
    // even when a write below fails.
    dirty.Arm();
    if (autoInc >= 0) header.SetLastAutoIncValue(counter);
    header.SetLastRecordID(id);
    WriteBlobsToInterface(false);
    const uint32_t address = FRecordMgr->AppendRecord(image);
    VOR_ASSERT(address != 0, "Add record. RecAddr = 0", Unit);
    for (int i = 0; i < FIndexMgr->Count(); ++i) {
      TIndexItem& index = FIndexMgr->Items(i);
      try {
        index.Insert(address);
      } catch (const EVorDatabaseError&) {
        RaiseDatabaseErrorFmt(8581, Context, "Failed to add key to Index %s", this,
                              {index.IndexName});
      }
    }
    FIndexMgr->StoreRoots();

    ResetBlobs(address);
    FRecordState = 1;
    InvalidateRangeCaches();
    RefreshDataSetIndex(address);
    if (TIndexItem* current = CurrentIndexItem()) {
      SetRecordTrailer(rec, static_cast<int32_t>(current->GetRecNo()), address);
    }
    CheckRangeBounds();
    if (outer && FilterActive()) InternalPrepareFilter();
    FReadAhead->Empty();
  }
  scope.End();
}

void TVorDataSet::UpdateStoredRecord() {
  constexpr const char* Context = "TVorDataSet.UpdateRecord";
  CheckDataSetOpen();
  CheckWritable(Context);
  CheckPrivilegePresent(FTableDef->Privileges(), privilege::UpdateData);
  if (FRecordState == 0) RaiseDatabaseError(8710, Context);
  const uint32_t lockedAddress = GetTrailerAddress(FRecBuf.data());
  try {
    const bool outer = FWriteLocked;
    TAccessScope scope(*this, true);
    TTableHeader& header = *FTableDef->TableHeader();
    {
      TDirtyOnExit dirty(header);
      uint8_t* rec = FRecBuf.data();
      const std::span<uint8_t> image(rec, static_cast<size_t>(TableRecordSize()));
      std::vector<uint8_t> stored(static_cast<size_t>(FRecBufSize), 0);
      const uint32_t address = FindRecordByKey(fmExact, stored.data());
      // Gone, replaced, or changed by someone else since it was read.
      if (address == 0 || !SameRecord(rec, stored.data(), true, true)) {
        RaiseDatabaseError(8708, Context);
      }
      const std::span<const uint8_t> old(stored.data(), image.size());

      const int count = FIndexMgr->Count();
      std::vector<bool> moves(static_cast<size_t>(count), false);
      for (int i = 0; i < count; ++i) {
        TIndexItem& index = FIndexMgr->Items(i);
        index.SetSearchKeyFromRecord(image, nullptr);
        if (index.Find(fmExact) == 0 && index.GetRecordAddress() != address) {
          RaiseDatabaseErrorFmt(9729, Context, "Index %s", this, {index.IndexName});
        }
      }
      for (int i = 0; i < count; ++i) {
        TIndexItem& index = FIndexMgr->Items(i);
        index.SetSearchKeyFromRecord(old, nullptr);
        if (index.Find(fmExact) != 0 || index.GetRecordAddress() != address) {
          RaiseDatabaseError(8581, Context, "Key not found in Index - " + IndexText(index, i));
        }
        // Only entries that change are moved; a change of letter case in a case-insensitive
        // field changes the entry too.
        const size_t size = static_cast<size_t>(index.Tree().MaxKeySize());
        std::vector<uint8_t> before(size), after(size);
        index.BuildKeyToBuffer(before, old, nullptr);
        index.BuildKeyToBuffer(after, image, nullptr);
        moves[static_cast<size_t>(i)] = before != after;
      }

      dirty.Arm();
      le::PutU32(rec + record::UpdateCountOffset, le::GetU32(rec + record::UpdateCountOffset) + 1);
      WriteBlobsToInterface(false);
      FRecordMgr->WriteRecord(address, image);
      for (int i = 0; i < count; ++i) {
        if (!moves[static_cast<size_t>(i)]) continue;
        TIndexItem& index = FIndexMgr->Items(i);
        index.SetSearchKeyFromRecord(old, nullptr);
        if (index.Find(fmExact) != 0) {
          RaiseDatabaseError(8581, Context, "Key not found in Index - " + IndexText(index, i));
        }
        try {
          index.Delete();
        } catch (const EVorDatabaseError&) {
          RaiseDatabaseError(8581, Context,
                             "Failed to delete key from Index " + IndexText(index, i));
        }
        index.SetSearchKeyFromRecord(image, nullptr);
        if (index.Find(fmExact) == 0) {
          RaiseDatabaseError(8581, Context,
                             "Unexpected key violation on update- Index " + IndexText(index, i));
        }
        try {
          index.Insert(address);
        } catch (const EVorDatabaseError&) {
          RaiseDatabaseError(8581, Context,
                             "Failed to add key to index - Index " + IndexText(index, i));
        }
      }
      FIndexMgr->StoreRoots();

      ResetBlobs(address);
      FRecordState = 1;
      InvalidateRangeCaches();
      RefreshDataSetIndex(address);
      if (TIndexItem* current = CurrentIndexItem()) {
        SetRecordTrailer(rec, static_cast<int32_t>(current->GetRecNo()), address);
      }
      CheckRangeBounds();
      if (outer && FilterActive()) InternalPrepareFilter();
      FReadAhead->Empty();
    }
    scope.End();
  } catch (...) {
    // The record lock was taken when editing began; the post is over either way.
    try {
      if (lockedAddress != 0) UnlockRecord(lockedAddress);
    } catch (...) {
    }
    throw;
  }
  if (lockedAddress != 0) UnlockRecord(lockedAddress);
}

int TVorDataSet::DeleteRecord(const uint8_t* expected) {
  constexpr const char* Context = "TVorDataSet.DeleteRecord";
  CheckDataSetOpen();
  CheckWritable(Context);
  CheckPrivilegePresent(FTableDef->Privileges(), privilege::DeleteData);
  VOR_ASSERT(!FRecBuf.empty(), "Delete record. RecBuf not assigned", Unit);
  const bool outer = FWriteLocked;
  TAccessScope scope(*this, true);
  TTableHeader& header = *FTableDef->TableHeader();
  {
    TDirtyOnExit dirty(header);
    uint8_t* rec = FRecBuf.data();
    const uint32_t address = GetTrailerAddress(rec);
    const uint32_t id = le::GetU32(rec + record::RecordIDOffset);
    // Always read afresh under the write lock: a change seen by an earlier bracket (the
    // record deleted and its slot given to another record with the same key) must not make
    // this delete remove the other record.
    std::vector<uint8_t> fresh(static_cast<size_t>(FRecBufSize), 0);
    if (!ReadIfPresent(address, fresh.data()) ||
        le::GetU32(fresh.data() + record::RecordIDOffset) != id) {
      RaiseDatabaseError(8708, Context);
    }
    std::memcpy(rec, fresh.data(), static_cast<size_t>(TableRecordSize()));
    FRecordMgr->KeepAsCurrent(RecordSpan(rec));
    if (expected != nullptr && !SameRecord(rec, expected, false, true)) return -1;

    const std::span<const uint8_t> image = RecordSpan(rec);
    for (int i = 0; i < FIndexMgr->Count(); ++i) {
      TIndexItem& index = FIndexMgr->Items(i);
      index.SetSearchKeyFromRecord(image, nullptr);
      if (index.Find(fmExact) != 0 || index.GetRecordAddress() != address) {
        RaiseDatabaseErrorFmt(8708, Context, "Index %s", this, {index.IndexName});
      }
    }

    dirty.Arm();
    // Keys first: an index never points at a freed record, whatever fails later.
    for (int i = 0; i < FIndexMgr->Count(); ++i) {
      TIndexItem& index = FIndexMgr->Items(i);
      try {
        index.Delete();
      } catch (const EVorDatabaseError&) {
        RaiseDatabaseErrorFmt(8581, Context, "Failed to delete key from Index %s", this,
                              {index.IndexName});
      }
    }
    FIndexMgr->StoreRoots();
    FRecordMgr->DeleteRecord(address);
    try {
      WriteBlobsToInterface(true);
    } catch (const Exception& e) {
      // The record is gone; a damaged chain of its blobs can only be left unreachable.
      EngineLogger().Log(FTableName, "Blobs of a deleted record not released: " + e.Message());
    }
    ResetBlobs(0);

    FRecordState = 0;
    InvalidateRangeCaches();
    FReadAheadMode = 0;
    FReadAhead->Empty();
    // The neighbour is found by the deleted record's key, never by position.
    const uint8_t navMode = FNavMode;
    FNavMode = 0;
    try {
      const std::string current = FCurrentIndexName;
      if (InternalFind(fmAtOrAbove, current) || InternalFind(fmAtOrBelow, current)) {
        CheckRangeBounds();
      }
    } catch (...) {
      FNavMode = navMode;
      throw;
    }
    FNavMode = navMode;
    if (outer && FilterActive()) InternalPrepareFilter();
  }
  scope.End();
  return 0;
}

bool TVorDataSet::SetToRecord(uint32_t address, const uint8_t* buffer, bool reposition,
                              bool checkSame) {
  constexpr const char* Context = "TVorDataSet.SetToRecord";
  CheckDataSetOpen();
  if (address == 0) RaiseDatabaseError(8581, Context, "Invalid address of 0 for SetToRecord");
  TAccessScope scope(*this, false);
  uint8_t* rec = FRecBuf.data();
  std::vector<uint8_t> probe(static_cast<size_t>(FRecBufSize), 0);
  const bool stored = ReadIfPresent(address, probe.data());
  int mode = fmExact;
  if (stored) {
    ReadIntoRecBuf(address, reposition);
    SetRecordTrailer(rec, GetTrailerRecNo(rec), address);
    if (checkSame && buffer != nullptr && !SameRecord(rec, buffer, false, true)) {
      RaiseDatabaseError(8708, Context);
    }
  } else {
    // The record is gone: its neighbour by key takes its place.
    if (buffer != nullptr) {
      SetRecBuf(buffer);
    } else {
      FRecordMgr->GetCurrentRecord(RecordSpanMutable(rec));
    }
    mode = fmNearest;
  }
  bool result = stored;
  if (reposition) {
    TIndexItem& index = IndexByName(FCurrentIndexName, Context);
    index.SetSearchKeyFromRecord(RecordSpan(rec), nullptr);
    if (index.Find(mode) != 0) {
      if (index.TotalKeys() > 0) RaiseDatabaseError(8708, Context);
      result = false;
    } else {
      uint32_t at = address;
      if (mode == fmNearest) {
        at = index.GetRecordAddress();
        VOR_ASSERT(at != 0, "The record cannot be found - the address is invalid", Unit);
        ReadIntoRecBuf(at, true);
      }
      FRecordState = 1;
      SetRecordTrailer(rec, static_cast<int32_t>(index.GetRecNo()), at);
      result = FilterActive() ? FFilterMgr->IsInFilter(at) : true;
    }
  }
  scope.End();
  return result;
}
