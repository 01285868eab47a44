// TVorTable: restructuring a table. The new structure is validated against the stored one;
// its change statuses choose the least work that keeps every record: re-indexing when only
// indexes change, a rewrite of the stored definition when only names and flags change, and
// otherwise a rebuild that copies every record from a copy of the database file into the
// table under its new definition.
//
// The copy "<name>.vkz" is made before anything changes. While a restructure runs, the marker
// "<name>.vkp" stands beside it: a copy with a marker may be the only whole copy of a table
// (the process stopped half-way, or the table could not be put back), so it is never
// overwritten. A restructure that fails after the table changed puts the old definition and
// the records of the copy back, and the error says so.
#include <algorithm>
#include <fstream>
#include <limits>
#include <map>

#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorDataSetAccess.h"
#include "engine/dataset/VorTable.h"
#include "engine/index/IndexManager.h"
#include "engine/storage/DBLogger.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/TableDef.h"
#include "engine/tables/TableHeader.h"
#include "platform/File.h"
#include "platform/StringList.h"

namespace {

constexpr const char* RestructureContext = "TVorTable.RestructureTable";
constexpr const char* InternalContext = "TVorDataSet.InternalRestructureTable";
constexpr int32_t MinBlobSize = 64;
constexpr int32_t MaxBlobSize = 65536;

// The database path with its extension replaced (or appended when it has none).
std::string BesideDatabase(const TVorDataBase& db, const std::string& extension) {
  std::string path = db.DatabasePath();
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path + extension;
}

// The custom part of an engine error's message, without the engine's preamble.
std::string CustomPart(const std::string& message, const std::string& otherwise) {
  const size_t code = message.find("(error code #");
  const size_t dash = code == std::string::npos ? code : message.find(") - ", code);
  return dash == std::string::npos ? otherwise : message.substr(dash + 4);
}

std::string CustomMessage(const EVorDatabaseError& e) {
  return CustomPart(e.Message(), e.ErrorText);
}

bool SameName(const std::string& a, const std::string& b) {
  return vordb::SameName(a, b);
}

}  // namespace

// ---- The restructure definitions ----

void TVorTable::DropRestructureDefs() {
  FRestructureFieldDefs.reset();
  FRestructureIndexDefs.reset();
  FRestructureSourceFields.reset();
  FRestructureSourceIndexes.reset();
}

void TVorTable::StoreDefinitionInPlaceOf(const TTableDef& old,
                                         const TRestructureDescription& description) {
  TTableDef& def = TableDef();
  def.SetTableID(old.TableID());
  def.SetCreationDate(old.CreationDate());
  FTableTouched = true;
  DataBase()->UpdateTableDef(def, description);
}

void TVorTable::LoadRestructureSources() {
  if (FRestructureSourceFields) return;
  TVorDataBase* db = DataBase();
  if (db == nullptr) RaiseDatabaseError(10112, RestructureContext, "", this);
  auto fields = std::make_unique<TFieldDefs>(nullptr);
  auto indexes = std::make_unique<TIndexDefs>(nullptr);
  WithDefinitionRead([&] {
    for (int i = 0; i < TableDef().InternalFields().Count(); ++i) GetFieldDefFromField(i, *fields);
    for (int i = 0; i < IndexMgr().Count(); ++i) {
      if (!IndexMgr().Items(i).Hidden) GetIndexDefFromIndex(i, *indexes);
    }
  });
  FRestructureFieldDefs = std::make_unique<TRestructureFieldDefs>();
  FRestructureFieldDefs->Assign(*fields);
  FRestructureFieldDefs->SetSourceDefs(fields.get());
  FRestructureIndexDefs = std::make_unique<TRestructureIndexDefs>();
  FRestructureIndexDefs->Assign(*indexes);
  FRestructureSourceFields = std::move(fields);
  FRestructureSourceIndexes = std::move(indexes);
}

TRestructureFieldDefs& TVorTable::RestructureFieldDefs() {
  LoadRestructureSources();
  return *FRestructureFieldDefs;
}

TRestructureIndexDefs& TVorTable::RestructureIndexDefs() {
  LoadRestructureSources();
  return *FRestructureIndexDefs;
}

// ---- RestructureTable ----

int TVorTable::RestructureTable(const TRestructureOptions& options) {
  CheckInactive();
  if (Memory()) RaiseDatabaseError(10766, RestructureContext, TableName(), this);
  if (DataBase() == nullptr) RaiseDatabaseError(10112, RestructureContext, "", this);
  if (options.ChangeBlobSize &&
      (options.BlobSize < MinBlobSize || options.BlobSize > MaxBlobSize)) {
    RaiseDatabaseErrorFmt(10029, RestructureContext,
                          "%s is not a valid value (min. length %d, max. length %d) bytes", this,
                          {std::to_string(options.BlobSize), MinBlobSize, MaxBlobSize});
  }
  // Auto-increment values are read back as signed 32-bit numbers.
  if (options.KeepAutoInc &&
      options.AutoIncValue > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    RaiseDatabaseErrorFmt(
        9985, RestructureContext, "%s is not a valid value (min. %d, max. %d)", this,
        {std::to_string(options.AutoIncValue), 0, std::numeric_limits<int32_t>::max()});
  }
  LoadRestructureSources();

  // Validation works on copies: the kept definitions stay as the caller left them.
  TStringList log;
  TRestructureFieldDefs fields;
  fields.Assign(*FRestructureFieldDefs);
  fields.SetSourceDefs(FRestructureSourceFields.get());
  fields.SetLog(&log);
  TRestructureIndexDefs indexes;
  indexes.Assign(*FRestructureIndexDefs);
  indexes.MaxKeySize = FRestructureIndexDefs->MaxKeySize;
  indexes.MaxKeyFieldCount = FRestructureIndexDefs->MaxKeyFieldCount;
  indexes.SetLog(&log);
  // The findings go to the engine's log as they are, without date or name.
  TDBLogger& logger = EngineLogger();
  try {
    fields.Validate(FRestructureSourceFields.get());
    indexes.Validate(FRestructureSourceIndexes.get(), fields);
  } catch (...) {
    for (int i = 0; i < log.Count(); ++i) logger.AddLine(log[i]);
    throw;
  }
  for (int i = 0; i < log.Count(); ++i) logger.AddLine(log[i]);
  if (options.KeepAutoInc || options.ChangeBlobSize || options.ChangeSortOrder) {
    fields.SetChangeStatus(std::max<uint8_t>(fields.ChangeStatus(), csDataRequirementsChanged));
  }
  TFieldDefs destFields(nullptr);
  fields.AssignTo(destFields);
  TIndexDefs destIndexes(nullptr);
  indexes.AssignTo(destIndexes);
  return InternalRestructureTable(fields, indexes, destFields, destIndexes, options);
}

int TVorTable::InternalRestructureTable(TRestructureFieldDefs& fields,
                                        TRestructureIndexDefs& indexes, TFieldDefs& destFields,
                                        TIndexDefs& destIndexes,
                                        const TRestructureOptions& options) {
  TVorDataBase& db = *DataBase();
  db.CheckState(true, true);
  CheckDataSetClosed();
  TDBLogger& logger = EngineLogger();
  const std::string name = TableName();
  if (!db.QueryObjectPrivilegeExists(vorpriv::ObjectTable, name, vorpriv::AlterObjectBit)) {
    RaiseDatabaseError(10624, InternalContext, name, this);
  }

  TRestructureDescription description;
  description.FieldChangeStatus = fields.ChangeStatus();
  description.IndexChangeStatus = indexes.ChangeStatus();
  if (options.KeepAutoInc) description.LastAutoIncValue = options.AutoIncValue;
  // A field that moved keeps its old offsets in every stored record: only a rebuild lays the
  // records out anew.
  bool moved = false;
  for (int i = 0; i < fields.Count(); ++i) {
    const TRestructureFieldDef& item = fields.Items(i);
    if (!item.SourceName.empty() && FRestructureSourceFields->IndexOf(item.SourceName) != i) {
      moved = true;
    }
  }
  // The storage layer rebuilds by status: a move must reach it as a change of the data.
  if (moved) {
    description.FieldChangeStatus =
        std::max<uint8_t>(description.FieldChangeStatus, csDataRequirementsChanged);
  }
  const uint8_t f = description.FieldChangeStatus;
  const uint8_t ix = description.IndexChangeStatus;
  if (f == csUnchanged && ix == csUnchanged && !moved) return 0;

  TTableDef old;
  db.GetTableDef(name, false, old);
  // Putting the table back must give back its counter too, whatever a failed rebuild set.
  const uint32_t oldAutoInc = StoredLastAutoIncValue();

  const std::string copyFile = BesideDatabase(db, ".vkz");
  const std::string marker = BesideDatabase(db, ".vkp");
  if (platform::FileExists(copyFile) && platform::FileExists(marker)) {
    RaiseDatabaseError(9344, InternalContext,
                       copyFile +
                           " holds the data of an unfinished restructure; it is not "
                           "overwritten",
                       this);
  }
  {
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out << name << "\n";
    if (!out) RaiseDatabaseError(9344, InternalContext, marker, this);
  }
  try {
    db.CopyDatabase(copyFile, true);
  } catch (...) {
    platform::DeleteFile(marker);
    throw;
  }

  // A cancel from the progress handler stops a re-index or a copy half-way: the restructure
  // then fails and puts the table back, which the handler cannot stop.
  const TUpdateProgressProc progress = OnUpdateProgress;
  bool cancelled = false;
  if (progress) {
    OnUpdateProgress = [&progress, &cancelled](int percent, bool& cancel) {
      progress(percent, cancel);
      cancelled = cancelled || cancel;
    };
  }
  struct TRestoreProgress {
    TVorTable& Table;
    const TUpdateProgressProc& Progress;
    ~TRestoreProgress() { Table.OnUpdateProgress = Progress; }
  } restoreProgress{*this, progress};

  FTableTouched = false;
  int result = 0;
  try {
    if (!moved && f == csUnchanged && NeedsRebuild(ix)) {
      RestructureIndexesOnly(destFields, destIndexes, old, description);
    } else if (!moved && !NeedsRebuild(f) && !NeedsRebuild(ix)) {
      RestructureNamesOnly(fields, indexes, description);
    } else {
      SetEncryptionLevel(old.EncryptionLevel());
      SetCreatedBy(old.CreatedBy());
      SetDefaultBlobSize(options.ChangeBlobSize ? options.BlobSize : old.DefaultBlobSize());
      SetSortOrder(options.ChangeSortOrder ? options.SortOrder : old.SortOrder());
      SetTableDef(false, destFields, destIndexes);
      // A field that keeps its name keeps its identifier; renamed and new ones get fresh ones.
      TInternalFields& layout = TableDef().InternalFields();
      for (int i = 0; i < fields.Count(); ++i) {
        const TRestructureFieldDef& item = fields.Items(i);
        if (item.SourceName != item.Name) continue;
        for (int j = 0; j < old.InternalFields().Count(); ++j) {
          const TInternalFieldItem& before = old.InternalFields().Items(j);
          if (before.FieldName() == item.SourceName) {
            layout.Items(i).SetFieldGeneratorID(before.FieldGeneratorID());
          }
        }
      }
      result = RebuildFromCopy(&fields, copyFile, description, options);
    }
    if (cancelled) {
      RaiseDatabaseError(13062, InternalContext, "The restructure was cancelled", this);
    }
  } catch (const std::exception& e) {
    OnUpdateProgress = nullptr;
    const bool touched = FTableTouched;
    if (Opened()) {
      try {
        CloseDataSet();
      } catch (...) {
      }
    }
    bool restored = !touched;
    if (touched) {
      restored = true;
      try {
        RestoreFromCopy(old, copyFile, oldAutoInc);
      } catch (const std::exception& again) {
        restored = false;
        logger.Log(name, std::string("Restoring from the copy failed: ") + again.what());
      }
    }
    if (restored) platform::DeleteFile(marker);
    const std::string outcome =
        restored ? " - restructure undone, the table is as it was"
                 : " - the table could not be put back; its data is in " + copyFile;
    const auto* engineError = dynamic_cast<const EVorDatabaseError*>(&e);
    if (engineError != nullptr) {
      RaiseDatabaseError(engineError->ErrorCode, InternalContext,
                         CustomMessage(*engineError) + outcome, this);
    }
    RaiseDatabaseError(8581, InternalContext, e.what() + outcome, this);
  }
  platform::DeleteFile(marker);
  return result;
}

// Only indexes change: the records stay where they are and the indexes are built anew. A
// unique index that some records would break refuses the restructure.
void TVorTable::RestructureIndexesOnly(TFieldDefs& destFields, TIndexDefs& destIndexes,
                                       const TTableDef& old,
                                       const TRestructureDescription& description) {
  SetEncryptionLevel(old.EncryptionLevel());
  SetCreatedBy(old.CreatedBy());
  SetDefaultBlobSize(old.DefaultBlobSize());
  SetSortOrder(old.SortOrder());
  SetTableDef(false, destFields, destIndexes);
  TTableDef& def = TableDef();
  for (int i = 0; i < def.InternalFields().Count(); ++i) {
    def.InternalFields().Items(i).SetFieldGeneratorID(
        old.InternalFields().Items(i).FieldGeneratorID());
  }
  StoreDefinitionInPlaceOf(old, description);
  const bool readOnly = ReadOnly();
  SetReadOnly(false);
  DataSetOpen();
  ReIndex(false);
  CloseDataSet();
  SetReadOnly(readOnly);
}

// Only names and required flags change: the stored definition is rewritten, records and
// indexes stay.
void TVorTable::RestructureNamesOnly(const TRestructureFieldDefs& fields,
                                     const TRestructureIndexDefs& indexes,
                                     const TRestructureDescription& description) {
  TVorDataBase& db = *DataBase();
  TTableDef def;
  db.GetTableDef(TableName(), false, def);
  TInternalFields& layout = def.InternalFields();
  VOR_ASSERT(layout.Count() == fields.Count(),
             "Unexpected mismatch in restructure field defs count and table defs count",
             "vorDataUnit");
  // Renames are worked out against the old names first, so that two fields may swap names.
  std::map<std::string, std::string> renamed;
  std::vector<std::pair<TInternalFieldItem*, const TRestructureFieldDef*>> changes;
  for (int i = 0; i < fields.Count(); ++i) {
    const TRestructureFieldDef& item = fields.Items(i);
    if (item.ChangeStatus != csDefinitionOnly) continue;
    TInternalFieldItem* field = nullptr;
    for (int j = 0; j < layout.Count(); ++j) {
      if (layout.Items(j).FieldName() == item.SourceName) field = &layout.Items(j);
    }
    VOR_ASSERT(field != nullptr, "Field def not found for updating", "vorDataUnit");
    if (field->FieldName() != item.Name) renamed[field->FieldName()] = item.Name;
    changes.emplace_back(field, &item);
  }
  for (auto& [field, item] : changes) {
    field->SetFieldName(item->Name);
    field->SetRequired(item->Required);
  }
  // The keys name their fields: an index over a renamed field must follow it.
  TKeyFields& keys = def.KeyFields();
  for (int k = 0; k < keys.Count(); ++k) {
    const auto it = renamed.find(keys.Items(k).FieldName);
    if (it != renamed.end()) keys.Items(k).FieldName = it->second;
  }
  for (int i = 0; i < indexes.Count(); ++i) {
    const TRestructureIndexDef& item = indexes.Items(i);
    if (item.ChangeStatus != csDefinitionOnly || item.SourceDef == nullptr) continue;
    const std::string oldName = item.SourceDef->Name();
    if (oldName == item.Name) continue;
    TInternalIndexDef* index = def.InternalIndexDefs().FindIndexDef(oldName);
    VOR_ASSERT(index != nullptr, "Index def not found for updating", "vorDataUnit");
    index->IndexName = item.Name;
    for (int k = 0; k < keys.Count(); ++k) {
      if (SameName(keys.Items(k).IndexName, oldName)) keys.Items(k).IndexName = item.Name;
    }
  }
  FTableTouched = true;
  db.UpdateTableDef(def, description);
}

// Stores TableDef() as the table's definition, emptied, and fills it from the copy; fields
// gives each field's source (none: the field of the same name).
int TVorTable::RebuildFromCopy(const TRestructureFieldDefs* fields, const std::string& copyFile,
                               const TRestructureDescription& description,
                               const TRestructureOptions& options) {
  TVorDataBase& db = *DataBase();
  TTableDef stored;
  db.GetTableDef(TableName(), false, stored);
  StoreDefinitionInPlaceOf(stored, description);
  const bool readOnly = ReadOnly();
  SetReadOnly(false);
  DataSetOpen();
  int failures = 0;
  try {
    TInternalFields& layout = RecordMgr().Fields();
    // The right to alter the table was checked before anything changed: the records go back
    // whatever the user may insert, so that the table never stays half-filled.
    TableDef().SetPrivileges(vordb::AllPrivileges);
    for (int i = 0; i < layout.Count(); ++i) layout.Items(i).SetPrivileges(vordb::AllPrivileges);
    if (fields != nullptr) {
      for (int i = 0; i < layout.Count() && i < fields->Count(); ++i) {
        layout.Items(i).SetOldFieldName(fields->Items(i).SourceName);
      }
    }
    // Unless asked to number the records afresh, the copy keeps their auto-increment values.
    SetCopyNumbersAutoInc(options.KeepAutoInc);
    try {
      failures = db.RebuildTable(TableName(), copyFile, this);
    } catch (...) {
      SetCopyNumbersAutoInc(false);
      throw;
    }
    SetCopyNumbersAutoInc(false);
    const TCopyLosses& losses = CopyLosses();
    if (losses.Records > 0) {
      // A record that could not be stored (a key the new indexes refuse, a value a required
      // field lacks) would be lost: the restructure fails instead.
      RaiseDatabaseError(losses.FirstCode != 0 ? losses.FirstCode : 8581, InternalContext,
                         CustomPart(losses.FirstMessage, losses.FirstMessage) + " (" +
                             std::to_string(losses.Records) + " records could not be stored)",
                         this);
    }
    if (options.RefuseFailedConversions && losses.Conversions > 0) {
      RaiseDatabaseError(losses.FirstConversionCode != 0 ? losses.FirstConversionCode : 8581,
                         InternalContext,
                         losses.FirstConversion + " (" + std::to_string(losses.Conversions) +
                             " values could not be converted)",
                         this);
    }
  } catch (...) {
    CloseDataSet();
    SetReadOnly(readOnly);
    throw;
  }
  CloseDataSet();
  SetReadOnly(readOnly);
  return failures;
}

void TVorTable::RestoreFromCopy(const TTableDef& old, const std::string& copyFile,
                                uint32_t lastAutoIncValue) {
  TTableDef& def = TableDef();
  def.Clear();
  def.Assign(old);
  TRestructureDescription description;
  description.FieldChangeStatus = csDataRequirementsChanged;
  description.IndexChangeStatus = csDataRequirementsChanged;
  description.LastAutoIncValue = lastAutoIncValue;
  RebuildFromCopy(nullptr, copyFile, description, TRestructureOptions{});
  DropRestructureDefs();
}

uint32_t TVorTable::StoredLastAutoIncValue() {
  const bool readOnly = ReadOnly();
  SetReadOnly(true);
  DataSetOpen();
  uint32_t value = 0;
  try {
    TAccessScope scope(*this, false);
    value = TableDef().TableHeader()->LastAutoIncValue();
    scope.End();
  } catch (...) {
    CloseDataSet();
    SetReadOnly(readOnly);
    throw;
  }
  CloseDataSet();
  SetReadOnly(readOnly);
  return value;
}
