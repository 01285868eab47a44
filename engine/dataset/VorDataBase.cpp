// TVorDataBase: properties, checks, connecting and disconnecting.
#include "engine/dataset/VorDataBase.h"

#include "engine/dataset/VorTable.h"
#include "engine/storage/DBLogger.h"
#include "engine/storage/DiskIOInterface.h"
#include "engine/storage/DiskMgr.h"
#include "engine/storage/VorCommon.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/DiskTableDefMgr.h"
#include "engine/tables/MemoryTableDefMgr.h"
#include "engine/tables/TableInterfaces.h"
#include "platform/Collation.h"
#include "platform/DateTime.h"
#include "platform/File.h"
#include "platform/SystemInfo.h"
#include "platform/data/DataSet.h"

// Names of unequal length never match; otherwise the two names must collate equal under
// CollateAscii.
bool vordb::SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         platform::CollateAscii(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), true) == 0;
}

TVorDataBase::TVorDataBase(TComponent* owner)
    : TCustomConnection(owner),
      FMemoryTableMgr(std::make_unique<TMemoryTableDefMgr>()),
      FSecurityDatabase(this) {
  // The database record holds its defaults from construction on, before any connection is made.
  InitDatabaseInfo();
}

TVorDataBase::~TVorDataBase() {
  try {
    SetConnected(false);
  } catch (...) {
    // Disconnecting logs its own failures; a destructor has nobody else to tell.
  }
}

// --- Properties. ---

void TVorDataBase::SetExclusive(bool value) {
  CheckNotConnected();
  FExclusive = value;
}

void TVorDataBase::SetReadOnly(bool value) {
  CheckNotConnected();
  FReadOnly = value;
}

void TVorDataBase::SetDirectory(const std::string& value) {
  CheckNotConnected();
  // The directory always gets a trailing separator, so later paths can be built by appending the
  // file name.
  FDirectory = IncludeTrailingBackslash(value);
}

// A value containing the path delimiter is split at its last delimiter: the part after it becomes
// the name and the part up to it becomes the directory. A value ending in the delimiter leaves the
// name empty, and DoConnect then rejects that name.
void TVorDataBase::SetDataBaseName(const std::string& value) {
  CheckNotConnected();
  const size_t slash = value.rfind(platform::PathDelimiter);
  if (slash == std::string::npos) {
    FDataBaseName = value;
    return;
  }
  FDataBaseName = value.substr(slash + 1);
  const std::string directory = value.substr(0, slash + 1);
  if (!directory.empty()) FDirectory = IncludeTrailingBackslash(directory);
}

void TVorDataBase::SetDefaultSortOrder(TSortOrder value) {
  CheckNotConnected();
  FDefaultSortOrder = value;
}

// Durability and the lock retry settings may change while connected. They are stored, and passed
// on to the disk manager when one exists.
void TVorDataBase::SetDurability(TDurability value) {
  FDurability = value;
  if (FDiskMgr) FDiskMgr->SetDurability(value);
}

void TVorDataBase::SetLockRetryMaximum(int value) {
  FLockRetryMaximum = value;
  if (FDiskMgr) FDiskMgr->SetLockRetryMaximum(value);
}

void TVorDataBase::SetLockRetryInterval(int milliseconds) {
  FLockRetryInterval = milliseconds;
  if (FDiskMgr) FDiskMgr->SetLockRetryInterval(milliseconds);
}

void TVorDataBase::SetEncrypted(bool value) {
  CheckNotConnected();
  FEncrypted = value;
}

void TVorDataBase::SetSecurityEnabled(bool value) {
  CheckNotConnected();
  FSecurityEnabled = value;
}

bool TVorDataBase::IsMemory() const {
  // Only the exact memory database name selects the in-memory database.
  return FDataBaseName == vordb::MemoryDatabaseName;
}

// Security counts only while connected to a disk database whose stored security level is at least
// Secured.
bool TVorDataBase::SecurityActive() const {
  return FConnected && !IsMemory() && FDatabaseInfo.SecurityLevel() >= dbfile::SecurityLevelSecured;
}

// --- Checks. ---

void TVorDataBase::CheckConnected(bool allowMemory) const {
  if (!FConnected) RaiseDatabaseError(10113, "TVorDataBase.CheckConnected", "", this);
  if (!allowMemory && IsMemory()) {
    RaiseDatabaseError(10880, "TVorDataBase.CheckConnected", FDataBaseName, this);
  }
}

void TVorDataBase::CheckNotConnected() const {
  if (FConnected) RaiseDatabaseError(10120, "TVorDataBase.CheckNotConnected", "", this);
}

void TVorDataBase::CheckExclusive() const {
  if (!FExclusive) RaiseDatabaseError(10121, "TVorDataBase.CheckExclusive", "", this);
}

void TVorDataBase::CheckMinorVersion(int minor) const {
  if (MinorVersion() < minor) {
    RaiseDatabaseError(
        12041, "TVorDataBase.CheckMinorVersion",
        "This database version does not support this operation " + std::to_string(minor), this);
  }
}

// When a connection is wanted, a memory database is rejected, because CheckConnected is called
// with allowMemory false.
void TVorDataBase::CheckState(bool connectedWanted, bool exclusiveWanted) const {
  if (connectedWanted) {
    CheckConnected(false);
  } else {
    CheckNotConnected();
  }
  if (exclusiveWanted) CheckExclusive();
}

// --- The database record. ---

void TVorDataBase::InitDatabaseInfo() {
  // The checksum starts at 0 here; WriteDatabaseInfo computes the real one before writing.
  FDatabaseInfo.Clear();
  FDatabaseInfo.SetFormatMarker(dbfile::FormatMarkerValue);
  FDatabaseInfo.SetDatabaseName(FDataBaseName);
  FDatabaseInfo.SetCreatedOnOS(OSDescription());
  FDatabaseInfo.SetCreationDate(Now());
  FDatabaseInfo.SetCreatedBy(CurrentUserName());
  FDatabaseInfo.SetDefaultSortOrder(0);
  FDatabaseInfo.SetVersion(vordb::EngineVersion);
  FDatabaseInfo.SetSecurityLevel(dbfile::SecurityLevelPlain);
  FDatabaseInfo.SetChecksum(0);
}

void TVorDataBase::ReadDatabaseInfo() {
  FDiskMgr->ReadBytes(dbfile::DatabaseRecordOffset, dbfile::DatabaseRecordSize,
                      FDatabaseInfo.Image().data(), 0, 0);
  // Any stored sort order other than ASCII reads as ANSI. The security and encryption flags are
  // set by comparing the stored level against two thresholds.
  FDefaultSortOrder = FDatabaseInfo.DefaultSortOrder() == soASCII ? soASCII : soANSI;
  const uint32_t level = FDatabaseInfo.SecurityLevel();
  FSecurityEnabled = level >= dbfile::SecurityLevelSecured;
  FEncrypted = level >= dbfile::SecurityLevelEncrypted;
  FVersionNumbers.Parse(FDatabaseInfo.Version());
}

void TVorDataBase::CheckDiskFormat() {
  // A file whose disk format is above 2 is refused, and the error message shows the stored version
  // text.
  if (DiskFormat() > 2) {
    RaiseDatabaseErrorFmt(12041, "TVorDataBase.DoConnect", "Current database disk format is %s",
                          this, {FDatabaseInfo.Version()});
  }
}

void TVorDataBase::CheckDatabaseInfo() {
  if (FDatabaseInfo.ComputeChecksum() != FDatabaseInfo.Checksum()) {
    RaiseDatabaseError(8961, "TVorTable.DoConnect", DatabasePath(), this);
  }
}

void TVorDataBase::WriteDatabaseInfo() {
  // The checksum is recomputed immediately before writing, so the record on disk passes
  // CheckDatabaseInfo on the next connect.
  FDatabaseInfo.SetChecksum(FDatabaseInfo.ComputeChecksum());
  FDiskMgr->WriteBytes(dbfile::DatabaseRecordOffset, dbfile::DatabaseRecordSize,
                       FDatabaseInfo.Image().data(), 0, 0);
}

// --- Connecting. ---

void TVorDataBase::DoConnect() {
  // Connecting twice does nothing, and an empty database name raises error 10118.
  if (FConnected) return;
  if (FDataBaseName.empty()) {
    RaiseDatabaseError(10118, "TVorDataBase.DoConnect", FDirectory + FDataBaseName, this);
  }
  if (IsMemory()) {
    ConnectMemory();
  } else {
    ConnectDisk();
  }
}

void TVorDataBase::ConnectMemory() {
  // The in-memory database never reads a database record, so its info is rebuilt from defaults. It
  // runs with every privilege and no security.
  FMemoryTableMgr->OpenManager();
  InitDatabaseInfo();
  FVersionNumbers.Parse(FDatabaseInfo.Version());
  FSecurityEnabled = false;
  FSystemPrivileges = vordb::AllPrivileges;
  FConnected = true;
}

void TVorDataBase::ConnectDisk() {
  // The local key starts as the current key, so a login handler or dialog sees it and can replace
  // it.
  std::string masterKey = FMasterKey;
  std::string userName;
  std::string password;
  FMemoryTableMgr->OpenManager();
  if (!FDiskMgr) InternalCreateDiskInterfaces();
  try {
    InternalOpenDiskConnections();
    // FConnected is set before the checks that follow, so DoDisconnect will close the opened files
    // if any check fails.
    FConnected = true;
    ReadDatabaseInfo();
    CheckDiskFormat();
    // Checked before the catalogue opens, so that nothing is read through (or written
    // into) the structures of a file that is not a sound database.
    CheckDatabaseInfo();

    int promptMode = vordb::PromptNone;
    if (FSecurityEnabled) {
      // With security on, both the key and the user are asked for when no key is known, and
      // otherwise only the user. Encryption without security asks only for the master key.
      promptMode = FMasterKey.empty() ? vordb::PromptBoth : vordb::PromptUser;
    } else if (FEncrypted && FMasterKey.empty()) {
      promptMode = vordb::PromptMasterKey;
    }
    // A connection to a copy of another connection's file takes that one's key and user.
    if (promptMode != vordb::PromptNone && FLogonOf == nullptr) {
      if (BeforeLogin) {
        BeforeLogin(*this, userName, password, masterKey);
      } else if (!ShowPasswordDialog(promptMode, masterKey, userName, password)) {
        RaiseDatabaseError(10015, "TVorDataBase.DoConnect", "", this);
      }
      // A user-only prompt leaves the stored master key as it was.
      if (promptMode != vordb::PromptUser) FMasterKey = masterKey;
    }

    FDiskMgr->SetMasterKey(FMasterKey);
    if (FEncrypted || FSecurityEnabled) {
      try {
        FDiskMgr->ReadSecurityHeader(FSecurityHeader);
      } catch (...) {
        // So that the next attempt asks for the key again.
        FMasterKey.clear();
        throw;
      }
    }
    // The master tables open only after the key is set and the security header has been read.
    OpenMasterTables();
    if (FSecurityEnabled && FLogonOf != nullptr) {
      AdoptLogon(*FLogonOf);
    } else if (FSecurityEnabled) {
      Logon(userName, password);
    } else {
      FSystemPrivileges = vordb::AllPrivileges;
    }
  } catch (...) {
    // Every failure after the disk interfaces exist goes through a full disconnect, even one
    // raised before FConnected was set.
    DisconnectAfterFailure();
    throw;
  }
}

void TVorDataBase::DisconnectAfterFailure() noexcept {
  // The key that failed must not survive into the next attempt; DoDisconnect clears it.
  FConnected = true;
  DoDisconnect();
}

void TVorDataBase::InternalCreateDiskInterfaces() {
  const char* context = "TVorDataBase.InternalCreateDiskInterfaces";
  // Error 8580 is raised if any of these objects already exists, so live objects are never
  // replaced.
  if (FDiskMgr) RaiseDatabaseError(8580, context, "TDiskMgr", this);
  if (FSystemHdrDiskInterface) RaiseDatabaseError(8580, context, "FSystemHdrDiskInterface", this);
  if (FTableHdrDiskInterface) RaiseDatabaseError(8580, context, "FTableHdrDiskInterface", this);
  if (FSystemTableMgr) RaiseDatabaseError(8580, context, "FSystemTableMgr", this);
  if (FUserTableMgr) RaiseDatabaseError(8580, context, "FUserTableMgr", this);
  FDiskMgr = std::make_unique<TDiskMgr>();
  FDiskMgr->SetPageSize(vordb::PageSize);
  // After the disk manager's implicit rollback, the datasets' cached data is invalidated.
  FDiskMgr->SetOnImplicitRollback([this] { InvalidateDataSetCaches(); });
  FSystemHdrDiskInterface = std::make_unique<TDiskIOInterface>();
  FTableHdrDiskInterface = std::make_unique<TDiskIOInterface>();
  FSystemTableMgr = std::make_unique<TDiskTableDefMgr>();
  FSystemTableMgr->SetHeaderInterface(FSystemHdrDiskInterface.get());
  // The header maps sit at fixed pages, so their addresses are the page number times PageSize.
  FSystemTableMgr->SetHeaderMapAddress(dbfile::SystemTableHeaderMapPage * vordb::PageSize);
  FSystemTableMgr->SetInternalTables(true);
  FUserTableMgr = std::make_unique<TDiskTableDefMgr>();
  FUserTableMgr->SetHeaderInterface(FTableHdrDiskInterface.get());
  FUserTableMgr->SetHeaderMapAddress(dbfile::UserTableHeaderMapPage * vordb::PageSize);
  FUserTableMgr->SetInternalTables(false);
}

void TVorDataBase::InternalOpenDiskConnections() {
  const std::string path = DatabasePath();
  if (!platform::FileExists(path)) {
    RaiseDatabaseError(9988, "TVorDataBase.InternalOpenDiskConnections", path, this);
  }
  // Every database file holds its fixed pages; anything shorter is no database at all.
  platform::File probe;
  // If the probe cannot open the file, the size check is skipped and FDiskMgr->Open reports the
  // failure instead.
  if (probe.Open(path, platform::Access::Read, platform::Share::DenyNone) &&
      probe.Size() < int64_t{dbfile::InitialPageCount} * vordb::PageSize) {
    RaiseDatabaseError(8961, "TVorDataBase.InternalOpenDiskConnections",
                       path + " is not a database file", this);
  }
  probe.Close();
  FDiskMgr->SetPageSize(vordb::PageSize);
  FDiskMgr->SetFileName(path);
  FDiskMgr->SetOpenMode((FReadOnly ? fmOpenRead : fmOpenReadWrite) |
                        (FExclusive ? fmShareExclusive : fmShareDenyNone));
  FDiskMgr->SetLockRetryMaximum(FLockRetryMaximum);
  FDiskMgr->SetLockRetryInterval(FLockRetryInterval);
  FDiskMgr->SetDurability(FDurability);
  // The file is opened first. The header interfaces need the opened disk manager, and each table
  // manager is opened after its interface.
  FDiskMgr->Open();
  OpenTableHeaderInterface(*FSystemHdrDiskInterface, *FDiskMgr, true);
  FSystemTableMgr->OpenManager();
  OpenTableHeaderInterface(*FTableHdrDiskInterface, *FDiskMgr, false);
  FUserTableMgr->OpenManager();
}

// --- Disconnecting. ---

void TVorDataBase::LogDisconnectError(const char* step) noexcept {
  // Must be called only from inside a catch handler: the bare throw rethrows the failure being
  // handled so its message can be logged.
  try {
    throw;
  } catch (const std::exception& e) {
    EngineLogger().Log("TVorDataBase.DoDisconnect", std::string(step) + ": " + e.what());
  } catch (...) {
    EngineLogger().Log("TVorDataBase.DoDisconnect", std::string(step) + ": unknown failure");
  }
}

void TVorDataBase::DoDisconnect() {
  if (!FConnected) return;
  // The next connection may be another file, or another user of this one.
  FHasOwnCopy = false;
  // Each step below is guarded separately, so one failure is logged and the later steps still run.
  // A failed header unlock still clears FHeaderLocked.
  if (FHeaderLocked) {
    try {
      LockHeader(false);
    } catch (...) {
      LogDisconnectError("header lock");
      FHeaderLocked = false;
    }
  }
  // Datasets are closed from the last to the first, and the loop continues past any failure.
  for (int i = DataSetCount() - 1; i >= 0; --i) {
    try {
      DataSets(i)->Close();
    } catch (...) {
      LogDisconnectError("closing a dataset");
    }
  }
  // Only a disk database has master tables and files to close; the memory table manager is cleared
  // in both cases.
  if (!IsMemory()) {
    CloseMasterTables();
    CloseDiskConnections();
  }
  try {
    FMemoryTableMgr->ClearTableDefs();
  } catch (...) {
    LogDisconnectError("in-memory tables");
  }
  FPrivileges.Clear();
  FSystemPrivileges = 0;
  // The key and privileges are cleared and the info returned to defaults, so nothing of this
  // connection carries into the next one.
  FMasterKey.clear();
  InitDatabaseInfo();
  FConnected = false;
}

void TVorDataBase::CloseDiskConnections() noexcept {
  // Table definitions are cleared first, then the header interfaces are closed, then the database
  // file. Each object is skipped if it was never created.
  if (FSystemTableMgr) {
    try {
      FSystemTableMgr->ClearTableDefs();
    } catch (...) {
      LogDisconnectError("system table definitions");
    }
  }
  if (FUserTableMgr) {
    try {
      FUserTableMgr->ClearTableDefs();
    } catch (...) {
      LogDisconnectError("user table definitions");
    }
  }
  for (TDiskIOInterface* io : {FSystemHdrDiskInterface.get(), FTableHdrDiskInterface.get()}) {
    if (!io) continue;
    try {
      io->Close();
    } catch (...) {
      LogDisconnectError("table header interface");
    }
  }
  if (FDiskMgr) {
    try {
      FDiskMgr->Close();
    } catch (...) {
      LogDisconnectError("database file");
    }
  }
}
