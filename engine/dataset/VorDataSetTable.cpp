// TVorDataSet: the table-wide operations: re-indexing, emptying and the raw copy of every
// record into another table.
#include <cmath>
#include <optional>
#include <vector>

#include "engine/dataset/FilterMgr.h"
#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorDataSet.h"
#include "engine/dataset/VorDataSetAccess.h"
#include "engine/storage/BaseIOInterface.h"
#include "engine/storage/DBLogger.h"
#include "engine/storage/VorCommon.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/TableHeader.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace {

// Unit name passed to VOR_ASSERT, so that a failed assertion in CopyRawTableData names this unit.
constexpr const char* Unit = "vorDataUnit";
// Only a copy that started its own transaction uses this: it commits after the 100th, 200th, …
// record that posted. Records that failed to post do not count.
constexpr int CommitEvery = 100;

}  // namespace

// A disk interface is emptied with one call to Empty(true). Any other kind lists its blocks and
// releases each one at the interface's block size. ReIndex and EmptyTable use this for the index,
// record and blob interfaces.
void TVorDataSet::EmptyInterface(TBaseIOInterface& io) {
  if (io.Kind() == ioKindDisk) {
    io.Empty(true);
    return;
  }
  // A memory interface holds only this table's blocks of one kind, one piece of memory each.
  std::vector<uint32_t> blocks;
  io.ListBlocks(blocks);
  for (uint32_t address : blocks) io.ReleaseBlock(address, static_cast<uint32_t>(io.BlockSize()));
}

// The manager is closed before it is opened again, so that it loads the trees the header now
// names. The saved FCurrentIndexName is then set again, so the dataset keeps its chosen order
// after the rebuild.
void TVorDataSet::ReopenIndexes() {
  FIndexMgr->CloseIndexes();
  OpenIndexManager();
  FIndexMgr->SetCurrentIndexName(FCurrentIndexName);
}

// The callback is called only when the rounded percentage changes. lastPercent starts at -1, so
// the first call always reports. For example, with total 3 the calls for done 1, 2 and 3 report
// 33, 67 and 100. Without a callback, or with total 0 or less, nothing is reported and there is no
// division by zero.
bool TVorDataSet::ProgressCancelled(const TUpdateProgressProc& progress, int64_t done,
                                    int64_t total, int& lastPercent) {
  if (!progress || total <= 0) return false;
  const int percent = static_cast<int>(std::lround(static_cast<double>(done) * 100.0 / total));
  if (percent == lastPercent) return false;
  lastPercent = percent;
  bool cancel = false;
  progress(percent, cancel);
  return cancel;
}

// Rebuilds every index from the record blocks, which are listed before the trees are emptied. A
// stored record whose key is already present in some index raises 9729, unless skipDuplicates is
// set. In that case the record stays in the record file but goes into no index. If the progress
// callback cancels, the loop stops, and the indexes hold only the records handled so far.
void TVorDataSet::ReIndex(bool skipDuplicates) {
  constexpr const char* Context = "TVorDataSet.ReIndex";
  CheckDataSetOpen();
  CheckWritable(Context);
  TAccessScope scope(*this, true);
  TTableHeader& header = *FTableDef->TableHeader();
  std::vector<uint32_t> addresses;
  FTableDef->RecordInterface()->ListBlocks(addresses);
  EmptyInterface(*FTableDef->IndexInterface());
  FIndexMgr->EmptyIndexes();
  // The header names the new trees from here on, and its change counter moves: every other
  // dataset of the table must forget the old nodes.
  header.SetDirty(true);
  WriteTableHeader();
  ReopenIndexes();
  RefreshTableHeader();

  // Each read overwrites FRecBuf, and image views that same buffer, so every search key is built
  // from the record just read.
  uint8_t* rec = FRecBuf.data();
  const std::span<const uint8_t> image = RecordSpan(rec);
  int lastPercent = -1;
  const auto total = static_cast<int64_t>(addresses.size());
  for (int64_t done = 0; done < total; ++done) {
    const uint32_t address = addresses[static_cast<size_t>(done)];
    ReadIntoRecBuf(address, false);
    // Listed blocks include freed and deleted slots; only stored records get keys.
    if (IsStoredRecord(rec)) {
      TIndexItem* hit = nullptr;
      // The search stops at the first index that already holds an equal key; that index is named
      // in the error.
      for (int i = 0; i < FIndexMgr->Count() && hit == nullptr; ++i) {
        TIndexItem& index = FIndexMgr->Items(i);
        index.SetSearchKeyFromRecord(image, nullptr);
        if (index.Find(fmExact) == 0) hit = &index;
      }
      if (hit != nullptr && !skipDuplicates) {
        header.SetDirty(true);
        RaiseDatabaseErrorFmt(9729, Context, "Index %s", this, {hit->IndexName});
      }
      // A record is inserted into all indexes or into none, so the trees stay consistent with one
      // another.
      if (hit == nullptr) {
        for (int i = 0; i < FIndexMgr->Count(); ++i) {
          TIndexItem& index = FIndexMgr->Items(i);
          try {
            index.Insert(address);
          } catch (const EVorDatabaseError&) {
            RaiseDatabaseErrorFmt(8581, Context, "Failed to add key to Index %s", this,
                                  {index.IndexName});
          }
        }
        // Roots are stored after each record, so a failure or cancel later in the loop leaves
        // trees whose roots match what was inserted.
        FIndexMgr->StoreRoots();
      }
    }
    if (ProgressCancelled(OnUpdateProgress, done + 1, total, lastPercent)) break;
  }
  // FRecBuf now holds whichever record was read last, not a positioned one. Blob state, record
  // state, read-ahead and range caches are reset, and an active filter is prepared again over the
  // new trees.
  header.SetDirty(true);
  ResetBlobs(0);
  FRecordState = 0;
  FReadAhead->Empty();
  InvalidateRangeCaches();
  if (FilterActive()) InternalPrepareFilter();
  scope.End();
}

// Needs the DeleteData privilege. For a table that is not in memory, the database header lock is
// taken only if it is not already held, and only then released. That happens on success and on
// failure. A failure to release on the error path is swallowed, so the original error is the one
// thrown.
void TVorDataSet::EmptyTable() {
  constexpr const char* Context = "TVorDataSet.EmptyTable";
  CheckDataSetOpen();
  CheckWritable(Context);
  CheckPrivilegePresent(FTableDef->Privileges(), privilege::DeleteData);
  TAccessScope scope(*this, true);
  const bool memory = FTableDef->Memory();
  bool headerTaken = false;
  if (!memory && !FDataBase->HeaderLocked()) {
    FDataBase->LockHeader(true);
    headerTaken = true;
  }
  try {
    TTableHeader& header = *FTableDef->TableHeader();
    header.SetDirty(true);
    TBaseIOInterface& records = *FTableDef->RecordInterface();
    EmptyInterface(records);
    // Every block was just released, so the free chain is reset together with the blocks.
    records.SetFirstEmpty(0);
    records.SetFirstEmptyValidated(true);
    // LastRecordID stays: a record id is never handed out twice while the table lives.
    if (FTableDef->UsesBlobs() && FTableDef->BlobInterface() != nullptr) {
      TBaseIOInterface& blobs = *FTableDef->BlobInterface();
      EmptyInterface(blobs);
      blobs.SetFirstEmpty(0);
      blobs.SetFirstEmptyValidated(true);
    }
    // The trees are made anew; their old blocks would otherwise stay with the table for ever.
    EmptyInterface(*FTableDef->IndexInterface());
    FIndexMgr->EmptyIndexes();
    ReopenIndexes();
    InitKeyBuffer(FRecBuf.data(), false);
    ResetBlobs(0);
    FRecordState = 0;
    FReadAhead->Empty();
    InvalidateRangeCaches();
    if (FilterActive()) InternalPrepareFilter();
  } catch (...) {
    if (headerTaken) {
      try {
        FDataBase->LockHeader(false);
      } catch (...) {
      }
    }
    throw;
  }
  // The header lock is released before the bracket ends.
  if (headerTaken) FDataBase->LockHeader(false);
  scope.End();
}

// Returns the number of failures. Each failed field conversion and each failed post counts once,
// so a record with two bad fields that then fails to post adds 3. The first loss of each kind is
// kept in the destination's FCopyLosses. An error outside those steps rolls back a transaction
// this copy started and is rethrown.
int TVorDataSet::CopyRawTableData(TVorDataSet* destination) {
  VOR_ASSERT(destination != nullptr, "Dest table not assigned in CopyRawTableData", Unit);
  CheckDataSetOpen();
  destination->CheckDataSetOpen();
  destination->CheckConnected();
  TDBLogger& log = EngineLogger();
  const std::string source = FTableName;
  TVorDataBase& target = *destination->DataBase();
  // The log is written as dblog.txt in the source database's directory, after both success and
  // failure. It is skipped when the source has no database.
  const auto saveLog = [&] {
    if (FDataBase == nullptr) return;
    try {
      log.SaveToFile(IncludeTrailingBackslash(FDataBase->Directory()) + "dblog.txt");
    } catch (const Exception&) {
      // The copy's outcome does not depend on its log being saved.
    }
  };
  destination->FCopyLosses = TCopyLosses{};
  log.Log(source, "Copying record data - Starting");
  int failures = 0;
  int copied = 0;
  bool ownTransaction = false;
  try {
    // Inside a caller's transaction there are no intermediate or final commits: the caller owns
    // that transaction.
    if (!target.InTransaction()) {
      target.StartTransaction();
      ownTransaction = true;
    }
    // These are optional so they can be ended and built again around each periodic commit. The
    // destination's write bracket comes first and the source's read bracket second, and they end
    // in the reverse order.
    std::optional<TAccessScope> targetScope;
    std::optional<TAccessScope> sourceScope;
    targetScope.emplace(*destination, true);
    sourceScope.emplace(*this, false);

    std::vector<uint32_t> addresses;
    FTableDef->RecordInterface()->ListBlocks(addresses);
    log.Log(source, Format("Found %d records (including unallocated and deleted records)",
                           {static_cast<int>(addresses.size())}));

    // Pairs of (source field, destination field): a destination field takes its values from
    // the field it was called before (a restructure renames fields), and a field without a
    // former name is new. Mixed blob kinds are skipped.
    struct TPair {
      int From;
      int To;
      bool Blob;
    };
    std::vector<TPair> pairs;
    const TInternalFields& to = destination->RecordMgr().Fields();
    bool newAutoInc = destination->FCopyNumbersAutoInc;
    for (int j = 0; j < to.Count(); ++j) {
      const std::string& former = to.Items(j).OldFieldName();
      // A destination field with an empty former name, or a former name the source lacks, gets no
      // pair and keeps the value InitRecordBuffer gave it.
      const int i = former.empty() ? -1 : FieldPosition(former);
      if (i < 0) {
        // A new auto-increment field numbers the records it is given.
        if (to.Items(j).DataType() == ftAutoInc) newAutoInc = true;
        continue;
      }
      const bool fromBlob = FRecordMgr->Fields().Items(i).IsBlob();
      if (fromBlob != to.Items(j).IsBlob()) continue;
      pairs.push_back({i, j, fromBlob});
    }

    // A separate buffer, so reading the source does not overwrite the source dataset's working
    // record.
    std::vector<uint8_t> scratch(static_cast<size_t>(FRecBufSize), 0);
    int lastPercent = -1;
    const auto total = static_cast<int64_t>(addresses.size());
    for (int64_t slot = 0; slot < total; ++slot) {
      const uint32_t address = addresses[static_cast<size_t>(slot)];
      ReadRecordInto(address, scratch.data());
      // The record's own address: its blobs come from the file, never from values pending
      // for another record of this dataset.
      SetRecordTrailer(scratch.data(), 0, address);
      if (IsStoredRecord(scratch.data())) {
        destination->InitRecordBuffer();
        uint8_t* rec = destination->RecBuf();
        for (const TPair& pair : pairs) {
          // Declared outside the try so that the catch can log what was read.
          Variant value;
          try {
            if (pair.Blob) {
              TMemoryStream stream;
              bool isNull = false;
              DataSetGetFieldDataFromRecBuf(pair.From, isNull, stream, scratch.data());
              destination->DataSetSetFieldStreamFromRecBuf(rec, pair.To, stream, isNull);
            } else {
              value = DataSetGetFieldDataFromRecBufAsVariant(scratch.data(), pair.From);
              destination->DataSetSetFieldDataToRecBufAsVariant(rec, pair.To, value);
            }
          } catch (const Exception& e) {
            const TInternalFieldItem& from = FRecordMgr->Fields().Items(pair.From);
            const TInternalFieldItem& into = to.Items(pair.To);
            std::string text;
            try {
              // Turning the value into text can itself fail; the log line then shows an empty
              // value.
              text = value.IsNull() ? std::string() : value.AsString();
            } catch (const Exception&) {
            }
            const std::string line =
                Format("Record %d: Error converting %s (%s) to %s (%s)). Message: %s",
                       {static_cast<int>(slot), from.FieldName(), text, into.FieldName(),
                        FieldTypeName(into.DataType()), e.Message()});
            log.Log(source, line);
            ++failures;
            TCopyLosses& losses = destination->FCopyLosses;
            // Post-increment: only the first conversion failure records its code and line. A code
            // of 0 means the error was not an engine error.
            if (losses.Conversions++ == 0) {
              const auto* engineError = dynamic_cast<const EVorDatabaseError*>(&e);
              losses.FirstConversionCode = engineError != nullptr ? engineError->ErrorCode : 0;
              losses.FirstConversion = line;
            }
          }
        }
        try {
          // The record is posted even if some of its fields failed to convert. Those fields keep
          // their initial values.
          destination->AddRecord(newAutoInc);
          ++copied;
        } catch (const Exception& e) {
          log.Log(source, Format("Record %d: Data post exception - %s",
                                 {static_cast<int>(slot), e.Message()}));
          ++failures;
          TCopyLosses& losses = destination->FCopyLosses;
          if (losses.Records++ == 0) {
            const auto* engineError = dynamic_cast<const EVorDatabaseError*>(&e);
            losses.FirstCode = engineError != nullptr ? engineError->ErrorCode : 0;
            losses.FirstMessage = e.Message();
          }
        }
        if (ownTransaction && copied > 0 && copied % CommitEvery == 0) {
          // Brackets end before the commit, which gives back every lock of the transaction.
          sourceScope->End();
          targetScope->End();
          sourceScope.reset();
          targetScope.reset();
          target.Commit();
          target.StartTransaction();
          targetScope.emplace(*destination, true);
          sourceScope.emplace(*this, false);
        }
      }
      // Progress goes to the destination's callback. A cancel ends the loop but still commits what
      // was copied.
      if (ProgressCancelled(destination->OnUpdateProgress, slot + 1, total, lastPercent)) break;
    }
    sourceScope->End();
    targetScope->End();
    sourceScope.reset();
    targetScope.reset();
    if (ownTransaction) {
      ownTransaction = false;
      target.Commit();
    }
  } catch (...) {
    // What this copy started is undone, and no lock or bracket of it stays behind.
    if (ownTransaction && target.InTransaction()) {
      try {
        target.Rollback();
      } catch (...) {
      }
    }
    // Scopes still open are destroyed as the exception leaves the try block.
    log.Log(source, "Copying record data - Failed");
    saveLog();
    throw;
  }
  log.Log(source, "Records Copied " + std::to_string(copied));
  log.Log(source, "Copying record data - Done");
  saveLog();
  // The count of copied records is only logged; the caller gets the failure count.
  return failures;
}
