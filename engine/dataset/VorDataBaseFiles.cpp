// TVorDataBase: creating and copying database files, and refilling a table from another
// database file.
#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorTable.h"
#include "engine/storage/CopyDatabaseFile.h"
#include "engine/storage/DiskMgr.h"
#include "engine/storage/VorCommon.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/DiskTableDefMgr.h"
#include "engine/tables/MemoryTableDefMgr.h"
#include "platform/DateTime.h"
#include "platform/File.h"

// Creates, copies and refills database files for a TVorDataBase connection. CreateDatabase writes
// an empty file with a standalone TDiskMgr. It then connects to that file briefly to write the
// database record, the security header when encrypted, and the catalogue tables, and disconnects
// again. CopyDatabase copies through the open disk manager when the connection holds the file
// exclusively, and file to file otherwise; it remembers the identity of a copy made while
// connected. RebuildTable opens a second, exclusive connection on another file and copies one
// table's raw records into this connection's table, and that connection takes this one's logon
// when the file is the remembered copy.
void TVorDataBase::CreateDatabase() {
  const char* context = "TVorTable.CreateDatabase";
  CheckNotConnected();
  if (FDataBaseName.empty()) RaiseDatabaseError(10118, context, DatabasePath(), this);
  if (IsMemory()) RaiseDatabaseError(10880, context, FDataBaseName, this);
  // Security enabled implies encryption, so the key length check and the security header below
  // apply to either setting.
  const bool encrypted = FEncrypted || FSecurityEnabled;
  // The cipher's key schedule takes at most 56 bytes; a longer key would leave the pages
  // enciphered under a schedule that no key reproduces.
  if (encrypted && (FMasterKey.size() < vordb::MinMasterKeyLength ||
                    FMasterKey.size() > vordb::MaxMasterKeyLength)) {
    RaiseDatabaseErrorFmt(10015, context,
                          "%s is not a valid value (min. length %d, max. length %d)", this,
                          {"MasterKey", static_cast<int>(vordb::MinMasterKeyLength),
                           static_cast<int>(vordb::MaxMasterKeyLength)});
  }
  {
    // The creator lives only inside this block, so it is gone before the connection opens the new
    // file through its own disk manager.
    TDiskMgr creator;
    creator.SetPageSize(vordb::PageSize);
    creator.SetFileName(DatabasePath());
    creator.CreateNewFile(true);
  }
  InitDatabaseInfo();
  FDatabaseInfo.SetDefaultSortOrder(static_cast<uint32_t>(FDefaultSortOrder));
  FDatabaseInfo.SetSecurityLevel(FSecurityEnabled ? dbfile::SecurityLevelSecured
                                 : FEncrypted     ? dbfile::SecurityLevelEncrypted
                                                  : dbfile::SecurityLevelPlain);
  // The version numbers are parsed from the record just initialised, before the tables below are
  // created.
  FVersionNumbers.Parse(FDatabaseInfo.Version());
  FEncrypted = encrypted;

  // The key is kept apart because both ways out of the connection below end by putting this copy
  // back into FMasterKey.
  const std::string masterKey = FMasterKey;
  FMemoryTableMgr->OpenManager();
  if (!FDiskMgr) InternalCreateDiskInterfaces();
  try {
    InternalOpenDiskConnections();
    FConnected = true;
    FDiskMgr->SetMasterKey(masterKey);
    const bool wasInternal = FInternalAccess;
    // Internal access makes QueryObjectPrivilegeExists return true, so the catalogue can be built
    // before any user exists; the previous value is restored on success and on failure.
    FInternalAccess = true;
    try {
      LockHeader(true);
      WriteDatabaseInfo();
      if (encrypted) FDiskMgr->WriteSecurityHeader(FSecurityHeader);
      CreateMasterTables();
      FMasterUserTable = OpenInternalTable(vordb::MasterUserTableName);
      if (MinorVersion() > 1) FMasterSystemTable = OpenInternalTable(vordb::MasterSystemTableName);
      CreateSystemTables();
      // Security tables are made only when the stored level is above SecurityLevelEncrypted.
      if (FDatabaseInfo.SecurityLevel() > dbfile::SecurityLevelEncrypted) CreateSecurityTables();
      LockHeader(false);
    } catch (...) {
      FInternalAccess = wasInternal;
      throw;
    }
    FInternalAccess = wasInternal;
  } catch (...) {
    DisconnectAfterFailure();
    FMasterKey = masterKey;
    throw;
  }
  // The connection was needed only to write the new file, so it is closed on success too.
  DoDisconnect();
  // The key the file was made with is the one to connect with.
  FMasterKey = masterKey;
}

void TVorDataBase::CopyDatabase(const std::string& destination, bool overwrite) {
  const char* context = "TVorDataBase.CopyDatabase";
  const std::string source = DatabasePath();
  // The same file under another name (".//ox.vor", a link) would be truncated while it is
  // being read.
  platform::FileId sourceId;
  platform::FileId targetId;
  // When either file identity cannot be read, only the literal paths are compared.
  if (source == destination ||
      (platform::FileIdentity(source, sourceId) && platform::FileIdentity(destination, targetId) &&
       sourceId == targetId)) {
    RaiseDatabaseError(9344, context, source, this);
  }
  if (!platform::FileExists(source)) RaiseDatabaseError(9988, context, source, this);
  if (platform::FileExists(destination) && !overwrite) {
    RaiseDatabaseError(1, context, destination, this);
  }
  // An exclusive connection to a disk database copies through its own disk manager, which holds
  // the open file; every other case copies file to file.
  if (FConnected && FExclusive && !IsMemory() && FDiskMgr) {
    if (!FDiskMgr->CopyFile(destination)) {
      RaiseDatabaseError(9344, context, source + "." + LastErrorText(), this);
    }
  } else if (!CopyDatabaseFile(source, destination, overwrite)) {
    RaiseDatabaseError(9344, context, source + "." + LastErrorText(), this);
  }
  // A copy that reports success but leaves no destination file still raises error 9344.
  if (!platform::FileExists(destination)) RaiseDatabaseError(9344, context, source, this);
  // The copy's identity is kept only while connected to a disk database and only if it can be
  // read; RebuildTable compares its source file against it.
  FHasOwnCopy = FConnected && !IsMemory() && platform::FileIdentity(destination, FOwnCopy);
}

int TVorDataBase::RebuildTable(const std::string& tableName, const std::string& sourceFile,
                               TVorTable* target) {
  const char* context = "TVorDataBase.RebuildTable";
  CheckConnected();
  CheckExclusive();
  const int openCount = FUserTableMgr ? FUserTableMgr->GetOpenCount(tableName) : 0;
  // A given target is itself one open instance of the table, so one is allowed then and none
  // otherwise: with a target and two open instances the call raises 10031.
  if (openCount > (target != nullptr ? 1 : 0)) {
    RaiseDatabaseErrorFmt(10031, context, "The table %s is in use", this, {tableName});
  }
  TVorDataBase source;
  source.SetDataBaseName(sourceFile);
  // The source connection is exclusive and uses this connection's master key, login handler and
  // lock retry settings.
  source.SetExclusive(true);
  source.SetMasterKey(FMasterKey);
  source.BeforeLogin = BeforeLogin;
  // The copy this connection made holds its users: its user goes on there without a second
  // logon. Any other file asks as usual.
  platform::FileId sourceId;
  if (FHasOwnCopy && platform::FileIdentity(sourceFile, sourceId) && sourceId == FOwnCopy) {
    source.FLogonOf = this;
  }
  source.SetLockRetryMaximum(FLockRetryMaximum);
  source.SetLockRetryInterval(FLockRetryInterval);
  source.Open();
  TVorTable from;
  from.SetDataBase(&source);
  from.SetTableName(tableName);
  from.Open();
  std::unique_ptr<TVorTable> own;
  TVorTable* to = target;
  // Without a target, a table of this connection is opened and emptied, so the copied records
  // replace its contents; a given target is filled as it stands.
  if (to == nullptr) {
    own = std::make_unique<TVorTable>();
    own->SetDataBase(this);
    own->SetTableName(tableName);
    own->Open();
    own->EmptyTable();
    to = own.get();
  }
  // The caller gets the number of records that failed to copy; the tables and the source
  // connection are closed in reverse order of opening.
  const int failures = from.CopyRawTableData(to);
  if (own) own->Close();
  from.Close();
  source.Close();
  return failures;
}
