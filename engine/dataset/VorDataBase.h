// The connection to one database: a file of pages (Directory + DataBaseName) or, under the
// name "MEMORY", a database of in-memory tables only. Tables, queries and the security
// manager reach the database through it: it opens and closes the file, checks the database
// record, keeps the catalogue of table definitions in the two master tables inside the file,
// creates and deletes tables, hands out generator values and object identifiers, copies the
// file, and passes table locks, record locks and transactions to the disk manager.
//
// Invariants:
// - The properties that choose the file (Exclusive, ReadOnly, Directory, DataBaseName,
//   DefaultSortOrder) change only while disconnected (10120).
// - A failed connect leaves the component disconnected with the file, the lock file and every
//   lock given back; nothing is written to a file whose database record failed its checks.
// - The catalogue changes only under the database header lock. An operation that took the
//   header lock (or a table lock) gives it back on every path, also when it fails.
// - In-memory definitions never reach the disk manager: their locks and transactions do
//   nothing.
// - Table names are 1 to 40 characters; a longer name never reaches the catalogue, which
//   would otherwise match it by its first 40 characters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/dataset/VorDataBaseInfo.h"
#include "engine/dataset/VorDataBaseSecurity.h"
#include "engine/schema/SortOrder.h"
#include "engine/storage/Durability.h"
#include "engine/storage/SecurityHeader.h"
#include "platform/File.h"
#include "platform/data/CustomConnection.h"

class TBaseTableDefMgr;
class TDiskIOInterface;
class TDiskMgr;
class TDiskTableDefMgr;
class TMemoryTableDefMgr;
class TStringList;
class TTableDef;
class TVorDataSet;
class TVorTable;
struct TRestructureDescription;

namespace vordb {

constexpr const char* EngineVersion = "1.30.02";
constexpr const char* MemoryDatabaseName = "MEMORY";
constexpr int32_t PageSize = 4096;

// The catalogue: definitions of user tables in one master table, of internal tables in the
// other. Internal tables have names beginning with "$".
constexpr const char* MasterUserTableName = "$MSTRTBLUSER";
constexpr const char* MasterSystemTableName = "$MSTRTBLSYSTEM";
constexpr int32_t MasterUserTableID = 1024;
constexpr int32_t MasterSystemTableID = 1025;
constexpr const char* ObjectIDRefTableName = "$SYSTBL_OBJECTIDREF";
constexpr const char* GeneratorTableName = "$SYSTBL_INTGENERATOR";
constexpr const char* SecGroupsTableName = "$SYSTBL_SECGROUPS";
constexpr const char* SecUsersTableName = "$SYSTBL_SECUSERS";
constexpr const char* SecObjPrivTableName = "$SYSTBL_SECOBJPRIV";
constexpr const char* SecSysPrivTableName = "$SYSTBL_SECSYSPRIV";
// The generator that numbers objects for the object-reference table.
constexpr const char* ObjectIDGenerator = "$INTGEN_OBJID";
constexpr char InternalTablePrefix = '$';

constexpr size_t MaxTableNameLength = 40;
constexpr int MaxKeySize = 500;
// Master keys: the cipher's key schedule takes at most 56 bytes.
constexpr size_t MinMasterKeyLength = 4;
constexpr size_t MaxMasterKeyLength = 56;

// Table lock modes.
constexpr uint32_t LockRead = 1;
constexpr uint32_t LockWrite = 4;

// Prompt modes of the logon: bit 1 the master key, bit 2 user name and password.
constexpr int PromptNone = 0;
constexpr int PromptMasterKey = 1;
constexpr int PromptUser = 2;
constexpr int PromptBoth = 3;

constexpr uint32_t AllPrivileges = 0xFFFFFFFFu;

// Names of tables, fields and groups compare without regard to (ASCII) letter case.
bool SameName(const std::string& a, const std::string& b);

}  // namespace vordb

// Sender, then user name, password and master key, which the handler may change.
using TBeforeLoginEvent = std::function<void(TVorDataBase& sender, std::string& userName,
                                             std::string& password, std::string& masterKey)>;
// Progress of long operations (re-index, copy); setting cancel stops them.
using TUpdateProgressProc = std::function<void(int percentDone, bool& cancel)>;

class TVorDataBase : public TCustomConnection {
 public:
  explicit TVorDataBase(TComponent* owner = nullptr);
  ~TVorDataBase() override;

  // --- Published properties. ---
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  const std::string& Directory() const { return FDirectory; }
  // A non-empty directory always ends with the path delimiter.
  void SetDirectory(const std::string& value);
  const std::string& DataBaseName() const { return FDataBaseName; }
  // A name with a path is split: the directory part (when not empty) goes to Directory.
  void SetDataBaseName(const std::string& value);
  // After connecting, the sort order stored in the file.
  TSortOrder DefaultSortOrder() const { return FDefaultSortOrder; }
  void SetDefaultSortOrder(TSortOrder value);
  std::string Version() const { return vordb::EngineVersion; }
  void SetVersion(const std::string& /*value*/) {}
  int LockRetryMaximum() const { return FLockRetryMaximum; }
  void SetLockRetryMaximum(int value);
  int LockRetryInterval() const { return FLockRetryInterval; }
  void SetLockRetryInterval(int milliseconds);
  // Full by default. Off writes no journal and never syncs: for bulk loads only, as a crash
  // or a power loss in the middle of a commit may then damage the database.
  TDurability Durability() const { return FDurability; }
  void SetDurability(TDurability value);
  TBeforeLoginEvent BeforeLogin;
  TUpdateProgressProc OnUpdateProgress;

  // The master key of an encrypted file: set before connecting or creating (an empty key
  // means the engine's default key); cleared when disconnecting.
  const std::string& MasterKey() const { return FMasterKey; }
  void SetMasterKey(const std::string& value) { FMasterKey = value; }
  // Security level wanted by CreateDatabase; after connecting, the file's (level >= 1 and
  // >= 2).
  bool Encrypted() const { return FEncrypted; }
  void SetEncrypted(bool value);
  bool SecurityEnabled() const { return FSecurityEnabled; }
  void SetSecurityEnabled(bool value);

  // --- State. ---
  bool IsMemory() const;
  const TDatabaseInfo& DatabaseInfo() const { return FDatabaseInfo; }
  int MajorVersion() const { return FVersionNumbers.Major; }
  int MinorVersion() const { return FVersionNumbers.Minor; }
  int DiskFormat() const { return FVersionNumbers.DiskFormat; }
  // True while an SQL statement runs on this connection.
  bool InQuery() const { return FInQuery; }
  void SetInQuery(bool value) { FInQuery = value; }
  bool HeaderLocked() const { return FHeaderLocked; }
  // Level 2 or more: users, groups and privileges.
  bool SecurityActive() const;
  uint32_t SystemPrivileges() const { return FSystemPrivileges; }
  const TPrivilegeSet& Privileges() const { return FPrivileges; }
  // The security manager of a connected secured database; nullptr otherwise.
  TSecurityAccess* SecurityManager() const { return FSecurityManager.get(); }
  // The disk manager of the file; nullptr before the first disk connection.
  TDiskMgr* DiskMgr() const { return FDiskMgr.get(); }
  std::string DatabasePath() const { return FDirectory + FDataBaseName; }

  // --- Checks; each raises with the context "TVorDataBase." + its name. ---
  // 10113 when not connected; 10880 when connected to "MEMORY" and !allowMemory.
  void CheckConnected(bool allowMemory = false) const;
  void CheckNotConnected() const;           // 10120
  void CheckExclusive() const;              // 10121
  void CheckMinorVersion(int minor) const;  // 12041
  void CheckState(bool connectedWanted, bool exclusiveWanted) const;

  // --- Table definitions. ---
  // A copy of the stored definition, without opening the table.
  void GetTableDef(const std::string& name, bool memory, TTableDef& definition);
  // Reads the definition and opens a connection to the table's header and interfaces; the
  // caller's definition refers to them until CloseTableDef. Sets the table and field
  // privileges of the current user.
  void OpenTableDef(const std::string& name, TTableDef& definition);
  void CloseTableDef(TTableDef& definition);
  // Creates the table described (in memory when definition.Memory()).
  void CreateTable(TTableDef& definition, bool backup);
  // Restructures a stored definition (exclusive connection only) and stores it again.
  void UpdateTableDef(TTableDef& definition, const TRestructureDescription& options);
  // 10053 while the table is open.
  void DeleteTable(const std::string& name, bool memory);
  // Appends the names of the user tables (in name order) or of the in-memory tables.
  void GetTableNames(TStringList& list, bool memory);
  // Whether a user table of that name exists.
  bool TableExists(const std::string& name, bool memory);
  // Copies every record of the table in the database file sourceFile into target (or, when
  // nullptr, into this database's table of that name, emptied first). Returns the number of
  // records that could not be copied.
  int RebuildTable(const std::string& tableName, const std::string& sourceFile, TVorTable* target);
  void CopyDatabase(const std::string& destination, bool overwrite);
  // Makes a new database file Directory + DataBaseName at the security level of Encrypted /
  // SecurityEnabled, with its catalogue; leaves the component disconnected.
  void CreateDatabase();

  // --- Identifiers and generators. ---
  int32_t GetObjectID(const std::string& name);
  // The generator's current value, advancing it by its step; a new generator (with create)
  // starts at 1.
  int32_t InternalGetGenerator(const std::string& name, bool create);
  void CreateGenerator(const std::string& name, int32_t startValue, int32_t step);

  // --- Locks and transactions (nothing for in-memory definitions). ---
  void LockTable(const TTableDef& definition, uint32_t mode);
  void UnlockTable(const TTableDef& definition);
  void LockRecord(const TTableDef& definition, uint32_t address);
  void UnlockRecord(const TTableDef& definition, uint32_t address);
  void StartTransaction();
  void Commit();
  // Also makes every registered engine dataset forget its cached index state and refresh.
  void Rollback();
  bool InTransaction() const;
  void LockHeader(bool on);

  // --- Privileges. ---
  // Whether the user holds the privilege (a bit of vorpriv) on the object; true below
  // level 2. 8579 for an object that is not a known table.
  bool QueryObjectPrivilegeExists(uint8_t objectType, const std::string& name,
                                  uint32_t privilegeBit);
  // 10624 unless the user may open the object.
  void InternalCheckCanOpenDataObject(uint8_t objectType, const std::string& name);
  // Table and field privilege masks of the definition: every bit with all.
  void InternalSetTablePrivileges(TTableDef& definition, bool all);

  // --- Hooks of the security manager and the logon dialog (process-wide). ---
  static TSecurityAccessFactory& SecurityAccessFactory();
  static TPasswordPrompt& PasswordPrompt();
  static TLogonErrorNotice& LogonErrorNotice();

  // Builds the definition of a catalogue table in code: it is never read from the file.
  void SetMasterTableDef(TTableDef& definition, const std::string& name, int32_t tableID);

 protected:
  void DoConnect() override;
  void DoDisconnect() override;
  bool GetConnected() const override { return FConnected; }

 private:
  // What the datasets (the connection's own tables too) cached of the file may come from
  // changes that were undone.
  void InvalidateDataSetCaches() noexcept;
  void InitDatabaseInfo();
  void ReadDatabaseInfo();
  void CheckDatabaseInfo();
  void WriteDatabaseInfo();
  void CheckDiskFormat();

  void ConnectMemory();
  void ConnectDisk();
  void InternalCreateDiskInterfaces();
  void InternalOpenDiskConnections();
  void CloseDiskConnections() noexcept;
  void OpenMasterTables();
  void CloseMasterTables() noexcept;
  void CreateMasterTables();
  void CreateSystemTables();
  void CreateSecurityTables();
  void Logon(const std::string& userName, const std::string& password);
  // The user and privileges of another connection to the same users (its own copy).
  void AdoptLogon(const TVorDataBase& from);
  bool ShowPasswordDialog(int mode, std::string& masterKey, std::string& userName,
                          std::string& password);
  void LoadPrivileges();
  void DisconnectAfterFailure() noexcept;
  // Writes a failure met while disconnecting to the engine log and goes on.
  void LogDisconnectError(const char* step) noexcept;

  // The catalogue.
  bool IsMasterTableName(const std::string& name) const;
  TBaseTableDefMgr& ManagerFor(const TTableDef& definition);
  TDiskTableDefMgr& DiskManagerFor(bool internal);
  TVorTable& MasterTableFor(bool internal);
  void InternalGetTableDef(const std::string& name, TTableDef& definition);
  void InternalCreateTable(TTableDef& definition);
  void InternalUpdateTableDef(const std::string& name, TTableDef& definition, bool isNew);
  // Leaves the definition readable only: no insert, delete or update on it or its fields.
  static void RemoveDataChangePrivileges(TTableDef& definition);
  // Takes a table that could not be entered in the catalogue out of the file again.
  void AbandonNewTable(TDiskTableDefMgr& manager, const std::string& name,
                       TTableDef& definition) noexcept;
  // Catalogue records, found by the first 40 characters of the name.
  bool CatalogueHolds(bool internal, const std::string& name);
  void WriteCatalogueRecord(bool internal, const std::string& name, const TTableDef& definition,
                            bool isNew);
  void DeleteCatalogueRecord(bool internal, const std::string& name);
  void ListCatalogue(bool internal, TStringList& list);
  bool ObjectReferencesOpen() const;
  // Gives the table an object identifier unless it has one.
  void UpdateObjectReference(const std::string& name);
  void DeleteObjectReference(const std::string& name);
  // An internal table of the connection, opened on the name (read-only when the connection
  // is).
  std::unique_ptr<TVorTable> OpenInternalTable(const std::string& name);
  // Creates an internal table that describe gives fields and indexes to.
  void CreateInternalTable(const std::string& name, bool encrypt,
                           const std::function<void(TVorTable&)>& describe);

  // Privileges.
  void CheckKnownObject(uint8_t objectType, const std::string& name, const char* context);
  bool IsAdministrator() const;

  // Properties.
  bool FExclusive = false;
  bool FReadOnly = false;
  std::string FDirectory;
  std::string FDataBaseName;
  TSortOrder FDefaultSortOrder = soANSI;
  int FLockRetryMaximum = 10;
  TDurability FDurability = TDurability::Full;
  int FLockRetryInterval = 200;

  // State, in the order the design lists it.
  TDatabaseInfo FDatabaseInfo;
  std::unique_ptr<TMemoryTableDefMgr> FMemoryTableMgr;
  std::unique_ptr<TDiskTableDefMgr> FSystemTableMgr;
  std::unique_ptr<TDiskTableDefMgr> FUserTableMgr;
  std::unique_ptr<TDiskMgr> FDiskMgr;
  std::unique_ptr<TDiskIOInterface> FSystemHdrDiskInterface;
  std::unique_ptr<TDiskIOInterface> FTableHdrDiskInterface;
  std::unique_ptr<TVorTable> FMasterUserTable;
  std::unique_ptr<TVorTable> FMasterSystemTable;
  TPrivilegeSet FPrivileges;
  std::unique_ptr<TSecurityAccess> FSecurityManager;
  TSecurityHeader FSecurityHeader{};
  TVorDataBase* FSecurityDatabase;
  std::unique_ptr<TVorTable> FSecGroupsTable;
  std::unique_ptr<TVorTable> FSecUsersTable;
  std::unique_ptr<TVorTable> FSecObjPrivTable;
  std::unique_ptr<TVorTable> FSecSysPrivTable;
  std::unique_ptr<TVorTable> FObjectIDRefTable;
  std::unique_ptr<TVorTable> FGeneratorTable;
  uint32_t FSystemPrivileges = 0;
  bool FConnected = false;
  bool FHeaderLocked = false;
  std::string FMasterKey;
  bool FEncrypted = false;
  bool FSecurityEnabled = false;
  TVersionNumbers FVersionNumbers;
  bool FInQuery = false;
  // Set while the connection itself works on its internal tables.
  bool FInternalAccess = false;
  // The copy this connection last made of its file while connected: it holds the same users,
  // so a rebuild from it logs on as this connection's user without asking again.
  platform::FileId FOwnCopy{};
  bool FHasOwnCopy = false;
  // Set on the connection to such a copy: the connection whose logon it takes over.
  const TVorDataBase* FLogonOf = nullptr;
};
