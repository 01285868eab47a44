// TVorDataBase: reading, opening, creating, updating and deleting table definitions through
// the definition managers and the catalogue.
#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorDataBaseScopes.h"
#include "engine/storage/DiskMgr.h"
#include "engine/storage/VorCommon.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/DiskTableDefMgr.h"
#include "engine/tables/MemoryTableDefMgr.h"
#include "engine/tables/RestructureDescription.h"
#include "engine/tables/TableDef.h"
#include "platform/DateTime.h"
#include "platform/StringList.h"

namespace {

constexpr const char* NameLengthMessage =
    "%s is not a valid value (min. length %d, max. length %d)";

bool IsInternalName(const std::string& name) {
  return !name.empty() && name[0] == vordb::InternalTablePrefix;
}

void CheckTableNameLength(const std::string& name, const char* context, const TObject* sender) {
  if (name.empty() || name.size() > vordb::MaxTableNameLength) {
    RaiseDatabaseErrorFmt(10039, context, NameLengthMessage, sender,
                          {name, 1, static_cast<int>(vordb::MaxTableNameLength)});
  }
}

// The catalogue finds names by their first 40 characters: a longer name would reach another
// table.
void CheckLookupName(const std::string& name, const char* context, const TObject* sender) {
  if (name.size() > vordb::MaxTableNameLength) RaiseDatabaseError(10024, context, name, sender);
}

}  // namespace

TBaseTableDefMgr& TVorDataBase::ManagerFor(const TTableDef& definition) {
  if (definition.Memory()) return *FMemoryTableMgr;
  return DiskManagerFor(definition.InternalTable() || IsInternalName(definition.TableName()));
}

TDiskTableDefMgr& TVorDataBase::DiskManagerFor(bool internal) {
  TDiskTableDefMgr* manager = internal ? FSystemTableMgr.get() : FUserTableMgr.get();
  if (!manager) RaiseDatabaseError(8576, "TVorDataBase.DiskManagerFor", "Table definition manager");
  return *manager;
}

void TVorDataBase::GetTableDef(const std::string& name, bool memory, TTableDef& definition) {
  const char* context = "TVorDataBase.GetTableDef";
  CheckConnected(memory);
  CheckLookupName(name, context, this);
  if (!memory) {
    InternalGetTableDef(name, definition);
    return;
  }
  const int position = FMemoryTableMgr->IndexOfTableName(name);
  if (position < 0) RaiseDatabaseError(10024, context, name, this);
  const TTableDef& owned = FMemoryTableMgr->TableDefs(position);
  definition.Assign(owned);
  definition.SetMemory(true);
}

void TVorDataBase::OpenTableDef(const std::string& name, TTableDef& definition) {
  const char* context = "TVorDataBase.OpenTableDef";
  const bool memory = definition.Memory();
  CheckConnected(memory);
  CheckLookupName(name, context, this);
  if (memory) {
    FMemoryTableMgr->OpenTableDefConnection(name, definition);
    InternalSetTablePrivileges(definition, true);
    return;
  }
  InternalGetTableDef(name, definition);
  const bool internal = definition.InternalTable();
  if (internal) {
    // Users, groups and privileges live in internal tables: a user who could open them
    // could raise his own rights.
    if (SecurityActive() && !FInternalAccess && !IsAdministrator()) {
      RaiseDatabaseError(10624, context, name, this);
    }
  } else if (SecurityActive()) {
    InternalCheckCanOpenDataObject(vorpriv::ObjectTable, name);
  }
  DiskManagerFor(internal).OpenTableDefConnection(name, definition);
  try {
    InternalSetTablePrivileges(definition, internal || !SecurityActive());
    // The catalogue changes only through the connection: a record written or deleted from
    // outside would make a table unreadable or lose it. Opened from outside, it is not the
    // connection's internal table (whose privileges are never asked) but a read-only one.
    if (!FInternalAccess && IsMasterTableName(name)) {
      RemoveDataChangePrivileges(definition);
      definition.SetInternalTable(false);
    }
  } catch (...) {
    CloseTableDef(definition);
    throw;
  }
}

void TVorDataBase::RemoveDataChangePrivileges(TTableDef& definition) {
  constexpr uint32_t changes =
      vorpriv::InsertDataBit | vorpriv::DeleteDataBit | vorpriv::UpdateDataBit;
  definition.SetPrivileges(definition.Privileges() & ~changes);
  TInternalFields& fields = definition.InternalFields();
  for (int i = 0; i < fields.Count(); ++i) {
    fields.Items(i).SetPrivileges(fields.Items(i).Privileges() & ~changes);
  }
}

void TVorDataBase::CloseTableDef(TTableDef& definition) {
  const int32_t tableID = definition.TableID();
  TBaseTableDefMgr* manager = nullptr;
  if (definition.Memory()) {
    manager = FMemoryTableMgr.get();
  } else if (definition.InternalTable() || IsInternalName(definition.TableName())) {
    manager = FSystemTableMgr.get();
  } else {
    manager = FUserTableMgr.get();
  }
  // A definition that was never opened, or whose manager was cleared by a disconnect, has
  // no connection left to close.
  if (tableID != 0 && manager && manager->IndexOfTableID(tableID) >= 0) {
    manager->CloseTableDefConnection(tableID);
  }
  definition.CloseInterfaces();
}

void TVorDataBase::CreateTable(TTableDef& definition, bool /*backup*/) {
  const bool memory = definition.Memory();
  CheckConnected(memory);
  if (memory) {
    InternalCreateTable(definition);
    return;
  }
  // Names beginning with "$" belong to the connection's own tables: a user's table of such a
  // name would be entered as an internal one, never listed and never deleted again.
  if (!FInternalAccess && IsInternalName(definition.TableName())) {
    RaiseDatabaseError(10041, "TVorDataBase.CreateTable", "Table: " + definition.TableName(), this);
  }
  if (!FInternalAccess && !QueryObjectPrivilegeExists(vorpriv::ObjectTable, vorpriv::AllObjects,
                                                      vorpriv::CreateObjectBit)) {
    RaiseDatabaseError(10624, "TVorDataBase.CreateTable", definition.TableName(), this);
  }
  THeaderLockScope lock(*this);
  InternalCreateTable(definition);
  lock.Release();
}

void TVorDataBase::InternalCreateTable(TTableDef& definition) {
  const char* context = "TVorDataBase.InternalCreateTable";
  const std::string name = definition.TableName();
  CheckTableNameLength(name, context, this);
  const TDateTime now = Now();
  definition.SetVersion(vordb::EngineVersion);
  definition.SetOS(OSDescription());
  definition.SetCreationDate(now);
  if (definition.CreatedBy().empty()) definition.SetCreatedBy(CurrentUserName());
  definition.SetLastModDate(now);
  if (definition.Memory()) {
    FMemoryTableMgr->CreateTableDef(name, definition);
  } else {
    InternalUpdateTableDef(name, definition, true);
  }
}

void TVorDataBase::UpdateTableDef(TTableDef& definition, const TRestructureDescription& options) {
  CheckConnected();
  CheckExclusive();
  // Every change of a stored definition (restructuring included) comes through here: a user
  // without the right to alter the table changes nothing. Internal tables are opened only by
  // the connection and administrators, and have no object identifier to ask about.
  const std::string& name = definition.TableName();
  if (!definition.Memory() && !definition.InternalTable() && !IsInternalName(name) &&
      !QueryObjectPrivilegeExists(vorpriv::ObjectTable, name, vorpriv::AlterObjectBit)) {
    RaiseDatabaseError(10624, "TVorDataBase.UpdateTableDef", name, this);
  }
  ManagerFor(definition).RestructureTableDef(definition, options);
  definition.SetLastModDate(Now());
  InternalUpdateTableDef(definition.TableName(), definition, false);
}

void TVorDataBase::InternalUpdateTableDef(const std::string& name, TTableDef& definition,
                                          bool isNew) {
  const char* context = "TVorDataBase.InternalUpdateTableDef";
  THeaderLockScope lock(*this);
  CheckTableNameLength(definition.TableName(), context, this);
  CheckTableNameLength(name, context, this);
  if (definition.Memory()) RaiseDatabaseError(10766, context, name, this);
  const bool internal = definition.InternalTable() || IsInternalName(name);
  if (internal) definition.SetInternalTable(true);

  TDiskTableDefMgr& manager = DiskManagerFor(internal);
  bool created = false;
  try {
    if (isNew) {
      if (CatalogueHolds(internal, name)) RaiseDatabaseError(13060, context, name, this);
      manager.CreateTableDef(name, definition);
      created = true;
    }
    WriteCatalogueRecord(internal, name, definition, isNew);
    if (MinorVersion() > 1 && ObjectReferencesOpen()) UpdateObjectReference(name);
  } catch (...) {
    // A table that the catalogue does not know could never be opened or deleted again.
    if (created) AbandonNewTable(manager, name, definition);
    throw;
  }
  lock.Release();
}

void TVorDataBase::AbandonNewTable(TDiskTableDefMgr& manager, const std::string& name,
                                   TTableDef& definition) noexcept {
  const int32_t tableID = definition.TableID();
  try {
    if (CatalogueHolds(definition.InternalTable(), name)) {
      DeleteCatalogueRecord(definition.InternalTable(), name);
    }
  } catch (...) {
  }
  try {
    manager.DeleteTableDef(name, definition);
  } catch (...) {
  }
  try {
    if (FDiskMgr && tableID != 0) {
      FDiskMgr->ReleaseOwnerPages(static_cast<uint32_t>(tableID), 0, false);
    }
  } catch (...) {
  }
}

void TVorDataBase::DeleteTable(const std::string& name, bool memory) {
  const char* context = "TVorDataBase.DeleteTable";
  CheckConnected(memory);
  CheckLookupName(name, context, this);
  if (!memory) {
    CheckExclusive();
    // The catalogue and the security tables belong to the connection.
    if (IsInternalName(name)) {
      RaiseDatabaseErrorFmt(10053, context, "Internal table %s cannot be deleted", this, {name});
    }
    if (!QueryObjectPrivilegeExists(vorpriv::ObjectTable, name, vorpriv::DeleteObjectBit)) {
      RaiseDatabaseError(10624, context, name, this);
    }
  }
  TTableDef definition;
  definition.SetMemory(memory);
  GetTableDef(name, memory, definition);
  TBaseTableDefMgr& manager = memory ? static_cast<TBaseTableDefMgr&>(*FMemoryTableMgr)
                                     : static_cast<TBaseTableDefMgr&>(*FUserTableMgr);
  if (manager.GetOpenCount(name) > 0) {
    RaiseDatabaseErrorFmt(10053, context, "The table %s is in use", this, {name});
  }
  if (memory) {
    FMemoryTableMgr->DeleteTableDef(name, definition);
    return;
  }
  THeaderLockScope lock(*this);
  VOR_ASSERT(FDiskMgr != nullptr, "Deleting disk table - DiskMgr is nil", "VorDatabase");
  // Looked up before anything goes, so that a catalogue without the record changes nothing.
  if (!CatalogueHolds(false, name)) {
    RaiseDatabaseError(8581, context, "Unable to delete internal table definition: " + name, this);
  }
  const auto tableID = static_cast<uint32_t>(definition.TableID());
  FUserTableMgr->DeleteTableDef(name, definition);
  FDiskMgr->ReleaseOwnerPages(tableID, 0, false);
  DeleteCatalogueRecord(false, name);
  if (MinorVersion() > 1 && ObjectReferencesOpen()) DeleteObjectReference(name);
  lock.Release();
}

void TVorDataBase::GetTableNames(TStringList& list, bool memory) {
  CheckConnected(memory);
  if (memory) {
    FMemoryTableMgr->ListTableNames(list);
    return;
  }
  ListCatalogue(false, list);
}

bool TVorDataBase::TableExists(const std::string& name, bool memory) {
  CheckConnected(memory);
  if (name.empty() || name.size() > vordb::MaxTableNameLength) return false;
  if (memory) return FMemoryTableMgr->IndexOfTableName(name) >= 0;
  return CatalogueHolds(IsInternalName(name), name);
}
