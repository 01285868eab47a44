// TVorDataBase: the catalogue tables, the internal tables of the connection, object
// identifiers and generators.
#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorDataBaseScopes.h"
#include "engine/dataset/VorTable.h"
#include "engine/index/DeriveIndexDef.h"
#include "engine/storage/DBLogger.h"
#include "engine/storage/DiskMgr.h"
#include "engine/storage/VorErrors.h"
#include "engine/storage/XorCipher.h"
#include "engine/tables/DiskTableDefMgr.h"
#include "engine/tables/MemoryTableDefMgr.h"
#include "engine/tables/TableDef.h"
#include "engine/tables/TableDefText.h"
#include "platform/StringList.h"
#include "platform/data/Field.h"

namespace {

constexpr const char* NameField = "Name";
constexpr const char* DefinitionField = "TableDef";
// Default blob size of the catalogue definitions, whose TableDef blob holds the text form of each
// stored table definition.
constexpr int32_t CatalogueBlobSize = 1024;
// Equals MaxTableNameLength; the Name field of a catalogue table gets one byte more than this, 41.
constexpr int32_t CatalogueNameSize = 40;
// Longest generator name: InternalGetGenerator and CreateGenerator refuse longer names with 10125,
// and CreateSystemTables gives GeneratorName this size.
constexpr size_t GeneratorNameSize = 20;

// Sets a flag for the length of a scope and puts the old value back.
class TFlagScope {
 public:
  // The old value is kept, so nested scopes (OpenMasterTables around OpenInternalTable) leave the
  // flag set until the outermost scope ends, on return or exception.
  explicit TFlagScope(bool& flag) : FFlag(flag), FOld(flag) { FFlag = true; }
  ~TFlagScope() { FFlag = FOld; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

// Alternative name of a catalogue table in an encrypted database: the name passed through
// XorCipher with the built-in key, same length as the name.
std::string EncipheredName(const std::string& name) {
  std::string alt(name.size(), '\0');
  XorCipher(reinterpret_cast<const uint8_t*>(name.data()), reinterpret_cast<uint8_t*>(alt.data()),
            reinterpret_cast<const uint8_t*>(BuiltInXorKey.data()), 0, BuiltInXorKey.size(),
            name.size());
  return alt;
}

// Used in catch blocks before rethrowing: it drops a pending insert or edit so the table is not
// left in dsEdit or dsInsert, and it swallows its own failure so the original exception is the one
// that propagates.
void CancelQuietly(TVorTable& table) noexcept {
  try {
    if (table.State() == dsEdit || table.State() == dsInsert) table.Cancel();
  } catch (...) {
  }
}

}  // namespace

// ---- Catalogue tables ----

bool TVorDataBase::IsMasterTableName(const std::string& name) const {
  // Both comparisons ignore letter case, so "$mstrtbluser" also counts as a catalogue table.
  return vordb::SameName(name, vordb::MasterUserTableName) ||
         vordb::SameName(name, vordb::MasterSystemTableName);
}

void TVorDataBase::SetMasterTableDef(TTableDef& definition, const std::string& name,
                                     int32_t tableID) {
  const char* context = "TVorDataBase.SetMasterTableDef";
  if (!definition.Owned()) definition.Clear();
  definition.SetTableName(name);
  definition.SetTableID(tableID);
  // The owner flag is derived from the fixed ID: 1024 gives 16384, 1025 gives 16400.
  definition.SetOwnerFlag(static_cast<uint32_t>(tableID) * 16);
  definition.SetInternalTable(true);
  definition.SetMemory(false);
  definition.SetVersion(vordb::EngineVersion);
  definition.SetSortOrder(FDefaultSortOrder);
  // With encryption the catalogue table is stored at encStrong under its enciphered alternative
  // name; otherwise the alternative name is the plain name.
  if (FEncrypted) {
    definition.SetEncryptionLevel(encStrong);
    definition.SetEncrypted(true);
    definition.SetAltName(EncipheredName(name));
  } else {
    definition.SetAltName(name);
  }
  TInternalFields& fields = definition.InternalFields();
  // Three fields in fixed order: AutoID, Name and the TableDef blob, each with field number and
  // field index equal to its position 0 to 2.
  const struct {
    const char* Name;
    TFieldType Type;
  } layout[] = {{"AutoID", ftAutoInc}, {NameField, ftString}, {DefinitionField, ftBlob}};
  for (int i = 0; i < 3; ++i) {
    TInternalFieldItem& field = fields.Add();
    field.SetFieldName(layout[i].Name);
    field.SetDataType(layout[i].Type);
    field.SetFieldNo(i);
    field.SetFieldIndex(i);
    if (layout[i].Type == ftString) {
      field.SetFieldSize(CatalogueNameSize + 1);
      field.SetIsVariable(true);
    }
  }
  fields.SetDefaultOffsets();
  fields.BuildIndexMap();
  definition.SetRecordSize(fields.RecordSize());
  definition.SetUsesBlobs(true);
  definition.SetDefaultBlobSize(CatalogueBlobSize);
  // Primary, unique, case-insensitive key on Name: FindKey on a catalogue table finds a definition
  // by name regardless of letter case, and a name holds at most one record.
  TIndexDefSource index;
  index.Fields = NameField;
  index.Options = ixopt::Primary | ixopt::Unique | ixopt::CaseInsensitive;
  // An error 9602 from DeriveIndexDef is raised again with this method's context and a message
  // naming MaximumKeySize; any other error passes through unchanged.
  try {
    DeriveIndexDef(
        index, false,
        TIndexTarget{fields, false, definition.KeyFields(), definition.InternalIndexDefs()});
  } catch (const EVorDatabaseError& e) {
    if (e.ErrorCode != 9602) throw;
    RaiseDatabaseErrorFmt(9602, context, "%s has not been set or is out of range", this,
                          {"MaximumKeySize"});
  }
}

TVorTable& TVorDataBase::MasterTableFor(bool internal) {
  // Files of minor version 1 or below have no system catalogue, so there internal definitions are
  // kept in the user catalogue too.
  TVorTable* table =
      internal && MinorVersion() > 1 ? FMasterSystemTable.get() : FMasterUserTable.get();
  if (table == nullptr || !table->Active()) {
    RaiseDatabaseError(8576, "TVorDataBase.MasterTableFor",
                       internal ? vordb::MasterSystemTableName : vordb::MasterUserTableName, this);
  }
  return *table;
}

void TVorDataBase::InternalGetTableDef(const std::string& name, TTableDef& definition) {
  const char* context = "TVorDataBase.InternalGetTableDef";
  // In-memory definitions come only from the memory table manager; the catalogue tables are never
  // consulted for them.
  if (definition.Memory()) {
    const int position = FMemoryTableMgr->IndexOfTableName(name);
    if (position < 0) RaiseDatabaseError(10024, context, name, this);
    definition.Assign(FMemoryTableMgr->TableDefs(position));
    // Marks the copy as in-memory again after Assign, whatever the stored definition carried.
    definition.SetMemory(true);
    return;
  }
  // Refused before any lookup, since the 40-character key would otherwise let a 45-character name
  // find the table named by its first 40 characters.
  if (name.size() > vordb::MaxTableNameLength) RaiseDatabaseError(10024, context, name, this);
  // The two catalogue tables are rebuilt in code instead of read, as reading them would need the
  // catalogue that is still being opened.
  if (vordb::SameName(name, vordb::MasterUserTableName)) {
    SetMasterTableDef(definition, vordb::MasterUserTableName, vordb::MasterUserTableID);
    return;
  }
  if (vordb::SameName(name, vordb::MasterSystemTableName)) {
    SetMasterTableDef(definition, vordb::MasterSystemTableName, vordb::MasterSystemTableID);
    return;
  }
  // Internal when the caller marked the definition so or the name starts with '$'; for example
  // "$SYSTBL_INTGENERATOR" is searched in the system catalogue on files of minor version 2 or
  // more.
  const bool internal =
      definition.InternalTable() || (!name.empty() && name[0] == vordb::InternalTablePrefix);
  TVorTable& master = MasterTableFor(internal);
  // An empty name fails without a lookup; a successful FindKey leaves the catalogue table on the
  // found record, which the next line reads.
  if (name.empty() || !master.FindKey({Variant(name)})) {
    RaiseDatabaseError(10024, context, name, this);
  }
  const std::string text = master.FieldByName(DefinitionField)->AsString();
  // A record whose TableDef text is empty is reported with 8581 rather than read as an empty
  // definition.
  if (text.empty()) {
    RaiseDatabaseError(8581, context, "Internal error - the table definition could not be read",
                       this);
  }
  if (!definition.Owned()) definition.Clear();
  TableDefFromText(text, definition);
  // Set again after parsing, so a definition looked up as internal is marked internal whatever its
  // text holds.
  if (internal) definition.SetInternalTable(true);
}

bool TVorDataBase::CatalogueHolds(bool internal, const std::string& name) {
  // Names that InternalGetTableDef would refuse give false without touching the table; otherwise
  // FindKey also moves the catalogue table's cursor.
  if (name.empty() || name.size() > vordb::MaxTableNameLength) return false;
  return MasterTableFor(internal).FindKey({Variant(name)});
}

void TVorDataBase::WriteCatalogueRecord(bool internal, const std::string& name,
                                        const TTableDef& definition, bool isNew) {
  const char* context = "TVorDataBase.InternalUpdateTableDef";
  TVorTable& master = MasterTableFor(internal);
  // The definition is turned into text before the table enters insert or edit state, so a failing
  // conversion leaves the catalogue table untouched.
  const std::string text = TableDefToText(definition);
  try {
    // A new record gets the name; an existing one is found by name (10024 when missing) and only
    // its TableDef text is replaced, so the stored name keeps its first spelling.
    if (isNew) {
      master.Insert();
      master.FieldByName(NameField)->SetAsString(name);
    } else {
      if (!master.FindKey({Variant(name)})) RaiseDatabaseError(10024, context, name, this);
      master.Edit();
    }
    master.FieldByName(DefinitionField)->SetAsString(text);
    master.Post();
  } catch (...) {
    CancelQuietly(master);
    throw;
  }
}

void TVorDataBase::DeleteCatalogueRecord(bool internal, const std::string& name) {
  TVorTable& master = MasterTableFor(internal);
  if (!master.FindKey({Variant(name)})) {
    RaiseDatabaseError(8581, "TVorDataBase.DeleteTable",
                       "Unable to delete internal table definition: " + name, this);
  }
  master.Delete();
}

void TVorDataBase::ListCatalogue(bool internal, TStringList& list) {
  TVorTable& master = MasterTableFor(internal);
  // Walks from the first record in the Name key's order, so names come out sorted; entries are
  // appended to what the list already holds, and the table ends at Eof.
  master.First();
  TField* name = master.FieldByName(NameField);
  while (!master.Eof()) {
    list.Add(name->AsString());
    master.Next();
  }
}

// ---- Internal tables of the connection ----

std::unique_ptr<TVorTable> TVorDataBase::OpenInternalTable(const std::string& name) {
  TFlagScope access(FInternalAccess);
  auto table = std::make_unique<TVorTable>();
  // Internal tables belong to the connection: they are not its registered clients.
  table->TableDef().SetInternalTable(true);
  table->SetTableName(name);
  // The internal table follows the connection's ReadOnly setting, so a read-only connection opens
  // its catalogue read-only too.
  table->SetReadOnly(FReadOnly);
  table->SetDataBase(this);
  table->Open();
  return table;
}

void TVorDataBase::OpenMasterTables() {
  const char* context = "TVorDataBase.OpenMasterTables";
  TFlagScope access(FInternalAccess);
  // The user catalogue is opened in every file; the system catalogue, object references and
  // generators only from minor version 2.
  FMasterUserTable = OpenInternalTable(vordb::MasterUserTableName);
  if (MinorVersion() > 1) {
    FMasterSystemTable = OpenInternalTable(vordb::MasterSystemTableName);
    FObjectIDRefTable = OpenInternalTable(vordb::ObjectIDRefTableName);
    // The name index is made current so FindKey with a table name works, as GetObjectID and
    // UpdateObjectReference need.
    FObjectIDRefTable->SetIndexName("ixObjectName");
    FGeneratorTable = OpenInternalTable(vordb::GeneratorTableName);
    FGeneratorTable->SetIndexName("ixGenName");
  }
  // The security tables and the security manager are opened only for a secured file; a failure
  // below leaves the tables opened so far in their members, and CloseMasterTables releases
  // whichever are set.
  if (!FSecurityEnabled) return;
  FSecGroupsTable = OpenInternalTable(vordb::SecGroupsTableName);
  FSecUsersTable = OpenInternalTable(vordb::SecUsersTableName);
  FSecObjPrivTable = OpenInternalTable(vordb::SecObjPrivTableName);
  FSecSysPrivTable = OpenInternalTable(vordb::SecSysPrivTableName);
  // Security needs the object reference table, which only files of minor version 2 or more have;
  // an older secured file fails here with 8576.
  if (!FObjectIDRefTable) RaiseDatabaseError(8576, context, vordb::ObjectIDRefTableName, this);
  const TSecurityAccessFactory& factory = SecurityAccessFactory();
  // 8581 both when no factory is installed and when the factory returns no manager.
  if (!factory) RaiseDatabaseError(8581, context, "The security manager is not active", this);
  FSecurityManager = factory();
  if (!FSecurityManager)
    RaiseDatabaseError(8581, context, "The security manager is not active", this);
  FSecurityManager->SetTables(*FSecurityDatabase, *FSecUsersTable, *FObjectIDRefTable,
                              *FSecSysPrivTable, *FSecObjPrivTable, *FSecGroupsTable);
}

void TVorDataBase::CloseMasterTables() noexcept {
  // Each table is closed and then released even if Close throws; the failure is logged under the
  // step name, so one failing table does not keep the others open.
  auto drop = [this](std::unique_ptr<TVorTable>& table, const char* step) {
    if (!table) return;
    try {
      table->Close();
    } catch (...) {
      LogDisconnectError(step);
    }
    table.reset();
  };
  drop(FObjectIDRefTable, "object reference table");
  drop(FGeneratorTable, "generator table");
  // The manager was handed references to the four security tables, so it is closed before they are
  // released.
  if (FSecurityManager) {
    try {
      FSecurityManager->Close();
    } catch (...) {
      LogDisconnectError("security manager");
    }
    FSecurityManager.reset();
  }
  drop(FSecGroupsTable, "security tables");
  drop(FSecUsersTable, "security tables");
  drop(FSecObjPrivTable, "security tables");
  drop(FSecSysPrivTable, "security tables");
  drop(FMasterSystemTable, "system catalogue");
  drop(FMasterUserTable, "user catalogue");
}

void TVorDataBase::CreateMasterTables() {
  const char* context = "TVorDataBase.CreateMasterTables";
  const struct {
    const char* Name;
    int32_t ID;
  } masters[] = {{vordb::MasterUserTableName, vordb::MasterUserTableID},
                 {vordb::MasterSystemTableName, vordb::MasterSystemTableID}};
  for (const auto& master : masters) {
    TTableDef definition;
    SetMasterTableDef(definition, master.Name, master.ID);
    // The manager chooses the identifier; a mismatch with the fixed ID fails with 8581, since
    // SetMasterTableDef always rebuilds these definitions with 1024 and 1025.
    const int32_t id = FSystemTableMgr->CreateTableDef(master.Name, definition);
    // Their identifiers are fixed: the definitions are built in code, never stored.
    if (id != master.ID) RaiseDatabaseError(8581, context, master.Name, this);
  }
}

void TVorDataBase::CreateInternalTable(const std::string& name, bool encrypt,
                                       const std::function<void(TVorTable&)>& describe) {
  TFlagScope access(FInternalAccess);
  // A temporary table on the stack: it only carries the description to CreateTable and is
  // destroyed on return without being opened.
  TVorTable table;
  table.TableDef().SetInternalTable(true);
  table.SetDataBase(this);
  table.SetTableName(name);
  table.SetEncryptionLevel(encrypt ? encStrong : encNone);
  // The caller's describe adds fields and indexes after name, database and encryption level are
  // set and before CreateTable writes the table.
  describe(table);
  table.CreateTable();
}

void TVorDataBase::CreateSystemTables() {
  // Files of minor version 1 or below get neither an object reference nor a generator table.
  if (MinorVersion() <= 1) return;
  const bool encrypt = FEncrypted;
  CreateInternalTable(vordb::ObjectIDRefTableName, encrypt, [](TVorTable& t) {
    t.FieldDefs().Add("ObjectID", ftInteger);
    // ObjectName holds 40 characters, the longest table name; both indexes are unique, so each
    // name and each identifier appears at most once, names compared without case.
    t.FieldDefs().Add("ObjectName", ftString, 40);
    t.IndexDefs().Add("ixObjectID", "ObjectID", ixUnique | ixCaseInsensitive);
    t.IndexDefs().Add("ixObjectName", "ObjectName", ixUnique | ixCaseInsensitive);
  });
  CreateInternalTable(vordb::GeneratorTableName, encrypt, [](TVorTable& t) {
    t.FieldDefs().Add("GeneratorName", ftString, static_cast<int>(GeneratorNameSize));
    t.FieldDefs().Add("GeneratorValue", ftInteger);
    t.FieldDefs().Add("GeneratorStep", ftInteger);
    t.FieldDefs().Add("GeneratorResetValue", ftInteger);
    t.IndexDefs().Add("ixGenName", "GeneratorName", ixUnique | ixCaseInsensitive);
  });
}

void TVorDataBase::CreateSecurityTables() {
  // The security tables are always created encrypted, whatever Encrypted says.
  CreateInternalTable(vordb::SecGroupsTableName, true, [](TVorTable& t) {
    t.FieldDefs().Add("GroupID", ftAutoInc);
    t.FieldDefs().Add("GroupName", ftString, 30);
    t.IndexDefs().Add("ixGroupName", "GroupName", ixUnique | ixCaseInsensitive);
    t.IndexDefs().Add("ixGroupID", "GroupID", ixUnique | ixCaseInsensitive);
  });
  CreateInternalTable(vordb::SecUsersTableName, true, [](TVorTable& t) {
    t.FieldDefs().Add("UserID", ftAutoInc);
    t.FieldDefs().Add("UserName", ftString, 30);
    for (int i = 0; i < 5; ++i) t.FieldDefs().Add("Pwd" + std::to_string(i), ftInteger);
    t.FieldDefs().Add("GroupID", ftInteger);
    t.FieldDefs().Add("DateCreated", ftDateTime);
    t.FieldDefs().Add("DateLastModified", ftDateTime);
    t.FieldDefs().Add("DateLastPWordChange", ftDateTime);
    t.IndexDefs().Add("ixUserName", "UserName", ixUnique | ixCaseInsensitive);
    // Non-unique key on group then user name, which orders the users of each group by name.
    t.IndexDefs().Add("ixGroupUsers", "GroupID;UserName", ixCaseInsensitive);
    t.IndexDefs().Add("ixPasswordAge", "DateLastPWordChange", ixCaseInsensitive);
  });
  CreateInternalTable(vordb::SecObjPrivTableName, true, [](TVorTable& t) {
    t.FieldDefs().Add("GroupID", ftInteger);
    t.FieldDefs().Add("ObjectType", ftInteger);
    t.FieldDefs().Add("ObjectID", ftInteger);
    t.FieldDefs().Add("PrivilegeID", ftInteger);
    t.FieldDefs().Add("ALL", ftBoolean);
    t.FieldDefs().Add("FieldsShort", ftString, 100);
    t.FieldDefs().Add("FieldsLong", ftMemo);
    t.FieldDefs().Add("GrantOption", ftBoolean);
    // The unique key allows at most one record per group, object type, object and privilege.
    t.IndexDefs().Add("ixGroupPriv", "GroupID;ObjectType;ObjectID;PrivilegeID",
                      ixUnique | ixCaseInsensitive);
  });
  CreateInternalTable(vordb::SecSysPrivTableName, true, [](TVorTable& t) {
    t.FieldDefs().Add("GroupID", ftInteger);
    t.FieldDefs().Add("PrivilegeID", ftInteger);
    t.FieldDefs().Add("GrantOption", ftBoolean);
    t.IndexDefs().Add("ixGroupPriv", "GroupID;PrivilegeID", ixUnique | ixCaseInsensitive);
  });
}

// ---- Object identifiers ----

bool TVorDataBase::ObjectReferencesOpen() const {
  return FObjectIDRefTable && FObjectIDRefTable->Active();
}

int32_t TVorDataBase::GetObjectID(const std::string& name) {
  // Every name without an identifier also gives 0: a closed reference table, an empty name, a name
  // over 40 characters or one not found, so 0 means no object identifier.
  if (vordb::SameName(name, vorpriv::AllObjects)) return 0;
  if (!ObjectReferencesOpen() || name.empty() || name.size() > vordb::MaxTableNameLength) return 0;
  TVorTable& references = *FObjectIDRefTable;
  if (!references.FindKey({Variant(name)})) return 0;
  return static_cast<int32_t>(references.FieldByName("ObjectID")->AsInteger());
}

void TVorDataBase::UpdateObjectReference(const std::string& name) {
  // Precondition: the object reference table is open; unlike GetObjectID this method does not
  // check it.
  TVorTable& references = *FObjectIDRefTable;
  // A name already listed keeps its identifier, so repeating the call changes nothing.
  if (references.FindKey({Variant(name)})) return;
  // The identifier is taken before the insert; if the insert then fails, the generator has still
  // advanced and that value stays unused.
  const int32_t objectID = InternalGetGenerator(vordb::ObjectIDGenerator, true);
  try {
    references.Insert();
    references.FieldByName("ObjectID")->SetAsInteger(objectID);
    references.FieldByName("ObjectName")->SetAsString(name);
    references.Post();
  } catch (...) {
    CancelQuietly(references);
    throw;
  }
}

void TVorDataBase::DeleteObjectReference(const std::string& name) {
  TVorTable& references = *FObjectIDRefTable;
  if (references.FindKey({Variant(name)})) references.Delete();
}

// ---- Generators ----
//
// A generator step reads and writes one record inside one write bracket of the generator
// table, so that two processes never hand out the same value.

namespace {

class TWriteBracket {
 public:
  // BeginWrite on construction; End() ends the bracket on the normal path so its failure reaches
  // the caller, while the destructor ends it without throwing on paths that leave by an exception.
  explicit TWriteBracket(TVorTable& table) : FTable(table) { FTable.BeginWrite(); }
  ~TWriteBracket() {
    try {
      FTable.EndAccess();
    } catch (...) {
    }
  }
  void End() { FTable.EndAccess(); }
  TWriteBracket(const TWriteBracket&) = delete;
  TWriteBracket& operator=(const TWriteBracket&) = delete;

 private:
  TVorTable& FTable;
};

int FieldOf(TVorTable& table, const char* name) {
  const int position = table.FieldPosition(name);
  // The context is InternalGetGenerator even when CreateGenerator calls this helper.
  if (position < 0) RaiseDatabaseError(10116, "TVorDataBase.InternalGetGenerator", name);
  return position;
}

}  // namespace

int32_t TVorDataBase::InternalGetGenerator(const std::string& name, bool create) {
  const char* context = "TVorDataBase.InternalGetGenerator";
  // Without allowMemory, a "MEMORY" connection is refused with 10880; files below minor version 2
  // are refused on the next line.
  CheckConnected();
  CheckMinorVersion(2);
  if (!FGeneratorTable || !FGeneratorTable->Active()) {
    RaiseDatabaseError(8576, context, vordb::GeneratorTableName, this);
  }
  if (name.empty() || name.size() > GeneratorNameSize)
    RaiseDatabaseError(10125, context, name, this);
  TVorTable& generators = *FGeneratorTable;
  const int nameField = FieldOf(generators, "GeneratorName");
  const int valueField = FieldOf(generators, "GeneratorValue");
  const int stepField = FieldOf(generators, "GeneratorStep");
  const int resetField = FieldOf(generators, "GeneratorResetValue");
  int32_t result = 0;
  // Find, read and update happen under one write bracket, so two callers never both read the same
  // value before either stores the next.
  TWriteBracket bracket(generators);
  uint8_t* record = generators.RecBuf();
  // Builds a key holding only the name in the record buffer; InternalFind with fmExact on
  // ixGenName then reads the matching stored record into that same buffer.
  generators.InitKeyBuffer(record, false);
  generators.DataSetSetFieldDataToRecBufAsVariant(record, nameField, Variant(name));
  if (generators.InternalFind(fmExact, "ixGenName")) {
    const Variant value = generators.DataSetGetFieldDataFromRecBufAsVariant(record, valueField);
    const Variant step = generators.DataSetGetFieldDataFromRecBufAsVariant(record, stepField);
    // A null value counts as 0 and a null step as 1; value 5 with step 1 returns 5 and stores 6,
    // value 10 with step 10 returns 10 and stores 20.
    result = value.IsNull() ? 0 : static_cast<int32_t>(value.AsInteger());
    const int64_t next = int64_t{result} + (step.IsNull() ? 1 : step.AsInteger());
    generators.DataSetSetFieldDataToRecBufAsVariant(record, valueField,
                                                    Variant(static_cast<int32_t>(next)));
    generators.UpdateStoredRecord();
  } else {
    // Without create, an unknown generator raises 8579.
    if (!create) RaiseDatabaseError(8579, context, name, this);
    generators.InitRecordBuffer();
    generators.DataSetSetFieldDataToRecBufAsVariant(record, nameField, Variant(name));
    // A new generator stores 2 with reset value 2 and step 1 and returns 1 at once, so its first
    // two calls give 1 and 2.
    generators.DataSetSetFieldDataToRecBufAsVariant(record, valueField, Variant(2));
    generators.DataSetSetFieldDataToRecBufAsVariant(record, resetField, Variant(2));
    generators.DataSetSetFieldDataToRecBufAsVariant(record, stepField, Variant(1));
    generators.AddRecord(false);
    result = 1;
  }
  bracket.End();
  return result;
}

void TVorDataBase::CreateGenerator(const std::string& name, int32_t startValue, int32_t step) {
  const char* context = "TVorDataBase.CreateGenerator";
  CheckConnected();
  CheckMinorVersion(2);
  if (!FGeneratorTable || !FGeneratorTable->Active()) {
    RaiseDatabaseError(8576, context, vordb::GeneratorTableName, this);
  }
  if (name.empty() || name.size() > GeneratorNameSize)
    RaiseDatabaseError(10125, context, name, this);
  TVorTable& generators = *FGeneratorTable;
  TWriteBracket bracket(generators);
  uint8_t* record = generators.RecBuf();
  // The first value handed out is startValue itself: start 100 with step 10 gives 100, then 110
  // and 120; the reset value is the start value too.
  generators.InitRecordBuffer();
  generators.DataSetSetFieldDataToRecBufAsVariant(record, FieldOf(generators, "GeneratorName"),
                                                  Variant(name));
  generators.DataSetSetFieldDataToRecBufAsVariant(record, FieldOf(generators, "GeneratorValue"),
                                                  Variant(startValue));
  generators.DataSetSetFieldDataToRecBufAsVariant(
      record, FieldOf(generators, "GeneratorResetValue"), Variant(startValue));
  generators.DataSetSetFieldDataToRecBufAsVariant(record, FieldOf(generators, "GeneratorStep"),
                                                  Variant(step));
  generators.AddRecord(false);
  bracket.End();
}
