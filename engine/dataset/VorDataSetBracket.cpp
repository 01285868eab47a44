// TVorDataSet: the lock bracket and the exchange of the table header at its ends.
#include <exception>

#include "engine/dataset/FilterMgr.h"
#include "engine/dataset/VorDataSet.h"
#include "engine/storage/BaseIOInterface.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/TableHeader.h"
#include "platform/Exception.h"

namespace {

constexpr const char* Unit = "vorDataUnit";

}  // namespace

void TVorDataSet::BeginRead() {
  if (FReadLocked) return;
  LockTable(1);
  FReadLocked = true;
  try {
    RefreshTableHeader();
  } catch (...) {
    // Without the header nothing may be read or allocated: the bracket never opened.
    FReadLocked = false;
    try {
      UnlockTable();
    } catch (...) {
    }
    throw;
  }
}

void TVorDataSet::BeginWrite() {
  if (FWriteLocked) return;
  const bool raising = FReadLocked;
  LockTable(4);
  FWriteLocked = FReadLocked = true;
  if (raising) return;  // the header was read when the read bracket began
  try {
    RefreshTableHeader();
  } catch (...) {
    FWriteLocked = FReadLocked = false;
    try {
      UnlockTable();
    } catch (...) {
    }
    throw;
  }
}

void TVorDataSet::EndAccess() {
  if (!FReadLocked && !FWriteLocked) return;
  std::exception_ptr failure;
  if (FWriteLocked) {
    try {
      WriteTableHeader();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  try {
    UnlockTable();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  FReadLocked = FWriteLocked = false;
  // The next bracket takes the free chains from the header again: another process may
  // change them as soon as the lock is gone.
  if (TBaseIOInterface* io = FTableDef->RecordInterface()) io->SetFirstEmptyValidated(false);
  if (TBaseIOInterface* io = FTableDef->BlobInterface()) io->SetFirstEmptyValidated(false);
  if (failure) std::rethrow_exception(failure);
}

void TVorDataSet::RefreshTableHeader() {
  TTableHeader* header = FTableDef->TableHeader();
  VOR_ASSERT(header != nullptr, "Table header is not assigned", Unit);
  header->ReadHeader();
  FPreviousHeaderCounter = FHeaderCounter;
  FHeaderCounter = header->ChangeCounter();
  const bool changed = FHeaderCounter != FPreviousHeaderCounter || FCachesStale;
  FCachesStale = false;
  FIndexMgr->LoadRoots(changed);
  if (TBaseIOInterface* io = FTableDef->RecordInterface()) {
    io->SetFirstEmpty(header->RecordFirstEmpty());
    io->SetFirstEmptyValidated(true);
  }
  if (FTableDef->UsesBlobs()) {
    if (TBaseIOInterface* io = FTableDef->BlobInterface()) {
      io->SetFirstEmpty(header->BlobFirstEmpty());
      io->SetFirstEmptyValidated(true);
    }
  }
  if (!changed) return;
  FReadAhead->Empty();
  InvalidateRangeCaches();
  // Record numbers may have shifted under a positional scroll: go on from the current
  // record by its key.
  if (FNavMode == 2) FNavMode = 1;
  if (FOpened && FilterActive()) InternalPrepareFilter();
}

void TVorDataSet::WriteTableHeader() {
  if (!FOpened || FReadOnly) return;
  TTableHeader* header = FTableDef->TableHeader();
  VOR_ASSERT(header != nullptr, "Table header is not assigned", Unit);
  if (TBaseIOInterface* io = FTableDef->RecordInterface()) {
    if (io->FirstEmptyValidated()) header->SetRecordFirstEmpty(io->FirstEmpty());
  }
  if (FTableDef->UsesBlobs()) {
    if (TBaseIOInterface* io = FTableDef->BlobInterface()) {
      if (io->FirstEmptyValidated()) header->SetBlobFirstEmpty(io->FirstEmpty());
    }
  }
  FIndexMgr->StoreRoots();
  if (header->Dirty()) {
    header->WriteHeader();
    FReadAhead->Empty();
  }
}
