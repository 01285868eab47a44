// TVorTable: index choice, keys and ranges, master-detail, and table definitions for creation.
#include "engine/dataset/VorTable.h"

#include <cstring>

#include "engine/dataset/VorDataBase.h"
#include "engine/index/DeriveIndexDef.h"
#include "engine/index/IndexItem.h"
#include "engine/storage/VorErrors.h"
#include "engine/storage/XorCipher.h"
#include "engine/tables/TableDef.h"
#include "platform/Format.h"
#include "platform/data/DataSource.h"
#include "platform/data/DbConsts.h"
#include "platform/data/Field.h"

namespace {

// printf-style message for error 9997, raised when an index name has no definition or a key
// position is out of range.
constexpr const char* IndexMessage = "Index %s";
constexpr const char* NameLengthMessage =
    "%s is not a valid value (min. length %d, max. length %d)";
constexpr const char* MasterDetailError = "Master-detail error";
constexpr const char* NotIndexField = " is not a valid index field for this index";
// Limits checked by BuildTableDef: fields per table, index definitions per table and declared
// string length.
constexpr int MaxFieldCount = 255;
constexpr int MaxIndexDefCount = 32;
constexpr int MaxStringSize = 255;

// Splits a semicolon list into names with leading and trailing spaces removed, dropping blank
// entries. The loop runs while start <= size so the piece after the last ';' is read too. Example:
// "A; B ;;C" yields A, B and C; an empty list yields nothing.
std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    const size_t first = name.find_first_not_of(' ');
    if (first != std::string::npos) {
      names.push_back(name.substr(first, name.find_last_not_of(' ') - first + 1));
    }
    start = end + 1;
  }
  return names;
}

// The table's name as stored in an encrypted definition: enciphered under the engine's own
// key, exactly as many bytes as the name.
std::string EncipheredName(const std::string& name) {
  // The cipher writes one output byte per input byte into alt, which is sized to the name
  // beforehand.
  std::string alt(name.size(), '\0');
  XorCipher(reinterpret_cast<const uint8_t*>(name.data()), reinterpret_cast<uint8_t*>(alt.data()),
            reinterpret_cast<const uint8_t*>(BuiltInXorKey.data()), 0, BuiltInXorKey.size(),
            name.size());
  return alt;
}

}  // namespace

// The master link is a member, so callbacks capturing this cannot outlive the table; a master
// change reapplies the detail range and a disabled master drops it.
TVorTable::TVorTable(TComponent* owner) : TVorBaseTable(owner), FMasterLink(this) {
  FMasterLink.OnMasterChange = [this](TMasterDataLink&) { MasterChanged(); };
  FMasterLink.OnMasterDisable = [this](TMasterDataLink&) { MasterDisabled(); };
}

TVorTable::~TVorTable() {
  // Errors from Close are swallowed, since an exception leaving a destructor would terminate the
  // program.
  try {
    Close();
  } catch (...) {
  }
}

// ---- Properties ----

void TVorTable::SetTableName(const std::string& name) {
  // The check runs before the base setter, so the new name is stored only once CheckDataSetClosed
  // has returned.
  CheckDataSetClosed();
  TVorDataSet::SetTableName(name);
}

void TVorTable::SetMemory(bool value) {
  CheckDataSetClosed();
  TVorDataSet::SetMemory(value);
}

std::string TVorTable::IndexName() const {
  const std::string& name = CurrentIndexName();
  // The hidden logical record-number index is reported as no index, matching how SetIndexName
  // treats the empty name.
  return name == LogicalRecNoIndexName ? std::string() : name;
}

// Raises 9997 with the name when no definition matches; otherwise returns a reference into
// IndexDefs, so callers get the stored spelling of the name.
TIndexDef& TVorTable::IndexDefByName(const std::string& name, const char* context) {
  const int position = IndexDefs().IndexOf(name);
  if (position < 0) RaiseDatabaseErrorFmt(9997, context, IndexMessage, this, {name});
  return IndexDefs()[position];
}

void TVorTable::SetIndexName(const std::string& name) {
  const char* context = "TVorTable.SetIndexName";
  if (name == CurrentIndexName()) return;
  // While closed only the wish is recorded, and InternalOpen checks it against the table's
  // indexes. Clearing the field-names text makes this name win over an earlier SetIndexFieldNames.
  if (!Active()) {
    SetCurrentIndexName(name);
    FWantedIndexName = name;
    FIndexFieldNamesText.clear();
    return;
  }
  CheckBrowseMode();
  std::string target = name;
  if (!name.empty()) {
    CheckIndexesPresent();
    target = IndexDefByName(name, context).Name();
  } else {
    // No name: the table's own order, the first index or the hidden one.
    target = IndexDefs().Count() > 0 ? IndexDefs()[0].Name() : LogicalRecNoIndexName;
  }
  SetCurrentIndexName(target);
  FWantedIndexName = target;
  // A range was set on the old index's key fields, so it is dropped; the cursor returns to the
  // first record and an active master link sets its range anew on the new key.
  SetRangeActive(false);
  FIndexFieldNamesText.clear();
  First();
  if (MasterLinkActive()) ApplyMasterRange();
}

std::string TVorTable::IndexFieldNames() const {
  // Closed: the text as given. Open: the field list of the current index, or empty when that
  // index, such as the hidden one, has no definition.
  if (!Active()) return FIndexFieldNamesText;
  const int position = const_cast<TVorTable*>(this)->IndexDefs().IndexOf(CurrentIndexName());
  if (position < 0) return "";
  return const_cast<TVorTable*>(this)->IndexDefs()[position].Fields();
}

void TVorTable::SetIndexFieldNames(const std::string& names) {
  if (Active()) {
    // SetIndexName clears FIndexFieldNamesText, so the text is stored after it, keeping what the
    // caller passed both for IndexFieldNames and for a later InternalOpen.
    SetIndexName(names.empty() ? std::string() : FindIndexForFields(names));
  } else {
    // The name is cleared so that on open the index is chosen from the fields rather than from an
    // earlier name.
    SetCurrentIndexName("");
    FWantedIndexName.clear();
  }
  FIndexFieldNamesText = names;
}

void TVorTable::SetMasterFields(const std::string& names) {
  FMasterLink.SetFieldNames(names);
}

void TVorTable::SetMasterSource(TDataSource* source) {
  // Refuses a source whose dataset is already linked to this table, which would make the two
  // follow each other in a loop.
  if (source != nullptr && source->IsLinkedTo(this)) DatabaseError(dbconsts::SCircularDataLink);
  FMasterLink.SetDataSource(source);
}

bool TVorTable::MasterLinkActive() const {
  // A link without fields gives no key to range on, so it counts as inactive.
  return FMasterLink.Active() && !FMasterLink.Fields().empty();
}

// ---- Opening ----

void TVorTable::InternalOpen() {
  // Restructure definitions always start from the table as it is opened.
  DropRestructureDefs();
  // The base open runs first because the index choice needs the definitions UpdateIndexDefs reads
  // from the open table; field names take precedence over an index name.
  TVorBaseTable::InternalOpen();
  try {
    UpdateIndexDefs();
    if (!FIndexFieldNamesText.empty()) {
      SetCurrentIndexName(FindIndexForFields(FIndexFieldNamesText));
    } else if (!FWantedIndexName.empty() && FWantedIndexName != LogicalRecNoIndexName) {
      // The name chosen while closed must name an index of the table (in any letter case);
      // another index in its place would order the records unasked.
      SetCurrentIndexName(IndexDefByName(FWantedIndexName, "TVorTable.InternalOpen").Name());
    }
    // When the table has indexes, the current name must be one of them or the hidden index,
    // otherwise 9997 is raised with that name.
    if (IndexDefs().Count() > 0 && CurrentIndexName() != LogicalRecNoIndexName &&
        IndexDefs().IndexOf(CurrentIndexName()) < 0) {
      RaiseDatabaseError(9997, "TVorTable.InternalOpen", CurrentIndexName(), this);
    }
  } catch (...) {
    // Any failure after the base open closes the table again, so it is not left open on a wrong
    // index.
    InternalClose();
    throw;
  }
}

// After loading, an active table with a master source, a master dataset and master fields gets its
// range, and field names set while loading are applied when no index name was.
void TVorTable::Loaded() {
  TVorBaseTable::Loaded();
  if (!Active()) return;
  if (MasterSource() != nullptr && MasterSource()->DataSet() != nullptr &&
      !MasterFields().empty()) {
    ApplyMasterRange();
  }
  if (IndexName().empty() && !FIndexFieldNamesText.empty()) {
    SetIndexFieldNames(FIndexFieldNamesText);
  }
}

// Hook run while opening; ApplyMasterRange skips its browse-mode check and its move to the first
// record while the open is pending.
void TVorTable::PrepareOpen() {
  if (MasterLinkActive()) ApplyMasterRange();
}

// ---- Keys and ranges ----

std::vector<std::string> TVorTable::CurrentIndexFieldNames() {
  // Empty when the current index has no definition, as for the hidden index, so callers then see
  // no key fields.
  const int position = IndexDefs().IndexOf(CurrentIndexName());
  if (position < 0) return {};
  return SplitNames(IndexDefs()[position].Fields());
}

TField* TVorTable::GetIndexField(int index) {
  const char* context = "TVorTable.GetIndexField";
  // A table without index definitions has no key fields to number.
  if (IndexDefs().Count() == 0) RaiseDatabaseError(9997, context, "", this);
  const std::vector<std::string> names =
      SplitNames(IndexDefByName(CurrentIndexName(), context).Fields());
  if (index < 0 || index >= static_cast<int>(names.size())) {
    RaiseDatabaseErrorFmt(9997, context, IndexMessage, this, {CurrentIndexName()});
  }
  return FieldByName(names[static_cast<size_t>(index)]);
}

int TVorTable::IndexFieldCount() {
  return static_cast<int>(CurrentIndexFieldNames().size());
}

// Values are written by position into the named index's key fields; fewer values than fields leave
// the later key fields as they were.
void TVorTable::SetIndexFields(const std::vector<Variant>& values, const std::string& indexName) {
  const char* context = "TVorTable.SetIndexFields";
  CheckIndexesPresent();
  const std::vector<std::string> names = SplitNames(IndexDefByName(indexName, context).Fields());
  // More values than key fields would have to go somewhere the index does not look.
  if (values.size() > names.size()) {
    RaiseDatabaseErrorFmt(
        9997, context, "Index %s has %d fields, %d values given", this,
        {indexName, static_cast<int>(names.size()), static_cast<int>(values.size())});
  }
  for (size_t i = 0; i < values.size(); ++i) FieldByName(names[i])->SetAsVariant(values[i]);
}

// The key buffer is zeroed and initialised before the values go in, so key fields without a value
// hold nothing from an earlier search.
bool TVorTable::FindKey(const std::vector<Variant>& values) {
  CheckBrowseMode();
  // The temporary dsSetKey state and the key mode are undone on every path, including when a value
  // cannot be set.
  const TDataSetState old = SetTempState(dsSetKey);
  SetKeyMode(basetable::kmKeyBuffer);
  try {
    std::memset(KeyBuffer(), 0, static_cast<size_t>(EngineBufferSize()));
    InitKeyBuffer(KeyBuffer(), true);
    SetIndexFields(values, CurrentIndexName());
  } catch (...) {
    RestoreState(old);
    SetKeyMode(basetable::kmNone);
    throw;
  }
  RestoreState(old);
  bool found = false;
  try {
    found = GotoKeyBuffer();
  } catch (...) {
    SetKeyMode(basetable::kmNone);
    CursorPosChanged();
    throw;
  }
  SetKeyMode(basetable::kmNone);
  // The engine moved whether it found a record or not; the framework repositions it.
  CursorPosChanged();
  // Scroll events fire only when a record was found; otherwise the position change is still
  // reported but no scroll is announced.
  if (found) {
    DoBeforeScroll();
    ResyncToEngineRecord(rmExact | rmCenter);
    DoAfterScroll();
  }
  return found;
}

// Like FindKey, but the scroll events always fire: a nearest match resyncs centred on the engine's
// record, and no match resyncs the whole buffer.
void TVorTable::FindNearest(const std::vector<Variant>& values) {
  CheckBrowseMode();
  const TDataSetState old = SetTempState(dsSetKey);
  SetKeyMode(basetable::kmKeyBuffer);
  try {
    std::memset(KeyBuffer(), 0, static_cast<size_t>(EngineBufferSize()));
    InitKeyBuffer(KeyBuffer(), true);
    SetIndexFields(values, CurrentIndexName());
  } catch (...) {
    RestoreState(old);
    SetKeyMode(basetable::kmNone);
    throw;
  }
  RestoreState(old);
  SetKeyMode(basetable::kmNone);
  CursorPosChanged();
  DoBeforeScroll();
  if (FindKeyFromBuffer(KeyBuffer(), fmNearest, false, CurrentIndexName())) {
    ResyncToEngineRecord(rmCenter);
  } else {
    Resync(0);
  }
  DoAfterScroll();
}

void TVorTable::SetRange(const std::vector<Variant>& startValues,
                         const std::vector<Variant>& endValues) {
  CheckBrowseMode();
  CheckIndexesPresent();
  const TDataSetState old = SetTempState(dsSetKey);
  SetKeyMode(basetable::kmRange);
  try {
    ResetRange();
    // Bound 0 takes the start values and bound 1 the end values, both on the current index.
    SetKeyRangeBound(0);
    SetIndexFields(startValues, CurrentIndexName());
    SetKeyRangeBound(1);
    SetIndexFields(endValues, CurrentIndexName());
    SetRangeActive(true);
  } catch (...) {
    RestoreState(old);
    SetKeyMode(basetable::kmNone);
    // A half-set range must not stay: the dataset shows all records again.
    try {
      SetRangeActive(false);
    } catch (...) {
    }
    throw;
  }
  RestoreState(old);
  SetKeyMode(basetable::kmNone);
  First();
}

void TVorTable::CancelRange() {
  CheckBrowseMode();
  SetRangeActive(false);
  First();
}

// ---- Master-detail ----

void TVorTable::ApplyMasterRange() {
  // While an open is pending the dataset is not browsing yet, so the browse-mode check here and
  // the move to the first record at the end are skipped.
  if (!PreparePending()) CheckBrowseMode();
  const std::vector<TField*>& masterFields = FMasterLink.Fields();
  const std::vector<std::string> names = CurrentIndexFieldNames();
  // Checked before any buffer changes: a field without an index field would be read past the
  // index's fields.
  for (size_t i = names.size(); i < masterFields.size(); ++i) {
    DatabaseError(std::string(MasterDetailError) + " " + masterFields[i]->FieldName() +
                  NotIndexField);
  }
  const TDataSetState old = SetTempState(dsSetKey);
  SetKeyMode(basetable::kmRange);
  try {
    ResetRange();
    // Both bounds get the same master values, so the range holds just the records whose leading
    // key fields equal the master record's.
    for (int bound = 0; bound < 2; ++bound) {
      SetKeyRangeBound(bound);
      for (size_t i = 0; i < masterFields.size(); ++i) {
        FieldByName(names[i])->Assign(*masterFields[i]);
      }
    }
    SetRangeActive(true);
  } catch (...) {
    RestoreState(old);
    SetKeyMode(basetable::kmNone);
    throw;
  }
  RestoreState(old);
  SetKeyMode(basetable::kmNone);
  if (!PreparePending()) First();
}

void TVorTable::MasterChanged() {
  CheckBrowseMode();
  ApplyMasterRange();
}

void TVorTable::MasterDisabled() {
  // When the master stops supplying values, the detail shows all records again.
  CancelRange();
}

void TVorTable::GetDetailLinkFields(std::vector<TField*>& masterFields,
                                    std::vector<TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  TDataSource* source = MasterSource();
  if (source != nullptr && source->DataSet() != nullptr && !MasterFields().empty()) {
    source->DataSet()->GetFieldList(masterFields, MasterFields());
  }
  // Definitions are refreshed first so the detail list follows the current index; the master list
  // comes from the master's dataset by MasterFields.
  UpdateIndexDefs();
  const std::string fields = IndexFieldNames();
  if (!fields.empty()) GetFieldList(detailFields, fields);
}

void TVorTable::DoOnNewRecord() {
  // A new detail record takes the master's values in its key fields, by position, before the base
  // handler runs; extra master fields raise the same master-detail error as ApplyMasterRange.
  if (MasterLinkActive()) {
    const std::vector<TField*>& masterFields = FMasterLink.Fields();
    const std::vector<std::string> names = CurrentIndexFieldNames();
    for (size_t i = 0; i < masterFields.size(); ++i) {
      if (i >= names.size()) {
        DatabaseError(std::string(MasterDetailError) + " " + masterFields[i]->FieldName() +
                      NotIndexField);
      }
      FieldByName(names[i])->Assign(*masterFields[i]);
    }
  }
  TVorBaseTable::DoOnNewRecord();
}

// ---- Definitions ----

void TVorTable::BuildTableDefinition() {
  SetTableDef(Memory(), FieldDefs(), IndexDefs());
}

void TVorTable::SetTableDef(bool memory, TFieldDefs& fieldDefs, TIndexDefs& indexDefs) {
  std::vector<TFieldSource> fields;
  for (int i = 0; i < fieldDefs.Count(); ++i) {
    const TFieldDef& def = fieldDefs[i];
    fields.push_back({def.Name(), def.DataType(), def.Size(), def.Required()});
  }
  std::vector<TIndexDefSource> indexes;
  for (int i = 0; i < indexDefs.Count(); ++i) {
    const TIndexDef& index = indexDefs[i];
    indexes.push_back(IndexSource(index.Name(), index.Fields(), index.Options(), index.DescFields(),
                                  index.CaseInsFields()));
  }
  // Definitions from the dataset have their names checked unless the table is internal.
  BuildTableDef(memory, "TVorDataSet.SetTableDef", false, fields, indexes);
}

void TVorTable::SetTableDefFromRSDefs(bool memory, const TRestructureFieldDefs& fieldDefs,
                                      const TRestructureIndexDefs& indexDefs) {
  std::vector<TFieldSource> fields;
  for (int i = 0; i < fieldDefs.Count(); ++i) {
    const TRestructureFieldDef& def = fieldDefs.Items(i);
    fields.push_back({def.Name, static_cast<TFieldType>(def.DataType), def.Size, def.Required});
  }
  std::vector<TIndexDefSource> indexes;
  for (int i = 0; i < indexDefs.Count(); ++i) {
    const TRestructureIndexDef& index = indexDefs.Items(i);
    indexes.push_back(IndexSource(index.Name, index.Fields, index.Options, index.DescFields,
                                  index.CaseInsFields));
  }
  // Restructure definitions pass trustedNames, so their names skip ValidateObjectName.
  BuildTableDef(memory, "TVorDataSet.SetTableDefFromRSDefs", true, fields, indexes);
}

TIndexDefSource TVorTable::IndexSource(const std::string& name, const std::string& fields,
                                       TIndexOptions options, const std::string& descFields,
                                       const std::string& caseInsFields) {
  TIndexDefSource source;
  source.Name = name;
  source.Fields = fields;
  // Only the primary, unique, descending and case-insensitive options pass into the definition;
  // any other option bit is dropped.
  source.Options =
      options & (ixopt::Primary | ixopt::Unique | ixopt::Descending | ixopt::CaseInsensitive);
  source.DescFields = descFields;
  source.CaseInsFields = caseInsFields;
  return source;
}

void TVorTable::BuildTableDef(bool memory, const char* context, bool trustedNames,
                              const std::vector<TFieldSource>& fields,
                              const std::vector<TIndexDefSource>& indexes) {
  TTableDef& def = TableDef();
  // The connection builds its internal tables here too; their names (a field "ALL") are its
  // own choice and not checked.
  const bool internal = def.InternalTable();
  const bool checkNames = !internal && !trustedNames;
  def.Clear();
  def.SetInternalTable(internal);
  def.SetMemory(memory);
  const std::string& name = TableName();
  def.SetTableName(name);
  def.SetSortOrder(SortOrder());
  def.SetDefaultBlobSize(DefaultBlobSize());
  def.SetCreatedBy(CreatedBy());
  def.SetEncryptionLevel(EncryptionLevel());
  def.SetEncrypted(EncryptionLevel() != encNone);
  // Every byte of the enciphered name is kept, zeros too: a name cut at a zero byte would not
  // decipher to the table's name, and the table could not be opened.
  def.SetAltName(def.Encrypted() ? EncipheredName(name) : name);

  // Table names must have 1 to MaxTableNameLength characters, else error 10039 with both limits.
  if (name.empty() || name.size() > vordb::MaxTableNameLength) {
    RaiseDatabaseErrorFmt(10039, context, NameLengthMessage, this,
                          {name, 1, static_cast<int>(vordb::MaxTableNameLength)});
  }
  if (checkNames) ValidateObjectName(name, "Table");

  const int count = static_cast<int>(fields.size());
  // A table needs 1 to 255 fields; error 9492 reports the count given.
  if (count < 1 || count > MaxFieldCount) {
    RaiseDatabaseErrorFmt(9492, context, "%d is not a valid value (min. %d, max. %d)", this,
                          {count, 1, MaxFieldCount});
  }
  TInternalFields& layout = def.InternalFields();
  bool usesBlobs = false;
  for (int i = 0; i < count; ++i) {
    const TFieldSource& source = fields[static_cast<size_t>(i)];
    const std::string& fieldName = source.Name;
    if (checkNames) ValidateObjectName(fieldName, "Field");
    if (fieldName.empty() || fieldName.size() > vordb::MaxTableNameLength) {
      RaiseDatabaseErrorFmt(10038, context, NameLengthMessage, this,
                            {fieldName, 1, static_cast<int>(vordb::MaxTableNameLength)});
    }
    TInternalFieldItem& field = layout.Add();
    field.SetDataType(source.DataType);
    // Field numbers and field indexes both count from 0 in source order.
    field.SetFieldNo(i);
    field.SetFieldIndex(i);
    field.SetRequired(source.Required);
    if (source.DataType == ftString) {
      // Also for definitions built in code: a string's record area holds 1 to 255
      // characters, and any other size would lay the record out wrongly.
      field.SetFieldSize(source.Size + 1);
      field.SetIsVariable(true);
      if (source.Size < 1 || source.Size > MaxStringSize) {
        RaiseDatabaseErrorFmt(9606, context, NameLengthMessage, this,
                              {fieldName, 1, MaxStringSize});
      }
    }
    field.SetFieldName(fieldName);
    usesBlobs = usesBlobs || field.IsBlob();
  }
  // Offsets and the index map are set once all fields are in place, and the record size is read
  // from the finished layout.
  layout.SetDefaultOffsets();
  layout.BuildIndexMap();
  def.SetRecordSize(layout.RecordSize());
  def.SetUsesBlobs(usesBlobs);
  VOR_ASSERT(def.RecordSize() >= 1, "Record size = 0", "vorDataUnit");

  // At most 32 index definitions, else error 9604; the derived key fields and internal index
  // definitions are written into the table definition.
  if (indexes.size() > static_cast<size_t>(MaxIndexDefCount)) {
    RaiseDatabaseErrorFmt(9604, context, "Maximum allowed is %d", this, {MaxIndexDefCount});
  }
  DeriveIndexDefs(indexes, TIndexTarget{layout, memory, def.KeyFields(), def.InternalIndexDefs()});
}

void TVorTable::DeleteTable() {
  CheckInactive();
  // Needs a closed table and a database, without which error 10112 is raised; the table's name and
  // memory flag are passed to the database's DeleteTable.
  if (DataBase() == nullptr) RaiseDatabaseError(10112, "TVorTable.DeleteTable", "", this);
  DataBase()->DeleteTable(TableName(), Memory());
}
