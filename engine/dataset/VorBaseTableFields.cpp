// TVorBaseTable: field values in framework buffers, blob streams, index definitions,
// filters, locate and lookup, and the framework's key buffers.
#include <cstring>

#include "engine/dataset/BlobStream.h"
#include "engine/dataset/VorBaseTable.h"
#include "engine/dataset/VorDataBase.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/FieldValue.h"
#include "engine/tables/TableDef.h"
#include "platform/Format.h"
#include "platform/data/DbConsts.h"
#include "platform/data/Field.h"
#include "platform/data/FieldData.h"

using namespace basetable;

namespace {

// Date, time and date-time fields are stored by the engine as one double each, so GetFieldData and
// SetFieldData convert these three kinds separately from every other type.
bool IsDateKind(TFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime;
}

// Splits a ';'-separated list and trims spaces from both ends of each name. Empty or all-space
// items are dropped, so "A; B ;;C;" gives A, B and C, and an empty list gives no names. The loop
// runs while start <= size so that the text after the last ';' is read too.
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

// Matches each item of the list with vordb::SameName, never by plain string equality.
bool ListHas(const std::string& list, const std::string& name) {
  for (const std::string& item : SplitNames(list)) {
    if (vordb::SameName(item, name)) return true;
  }
  return false;
}

// The native form of a stored date-time double; out of range (only a damaged record holds
// such a value) reads as zero.
void StoredToNative(TFieldType type, double stored, void* destination) {
  try {
    // If the conversion throws, the fallback below zeroes 8 bytes for ftDateTime and 4 bytes for
    // ftDate and ftTime.
    fielddata::DateTimeToNative(type, stored, destination);
  } catch (const std::exception&) {
    std::memset(destination, 0, type == ftDateTime ? 8 : 4);
  }
}

// Builds the stored double from the native value. A date holds days, so its time part is 0. A time
// holds a time of day, so it is paired with DateDelta as its date. A date-time holds milliseconds,
// which go through MSecsToTimeStamp. A value that fails to convert is stored as 0.
double NativeToStored(TFieldType type, const void* source) {
  try {
    switch (type) {
      case ftDate: {
        int32_t day = 0;
        std::memcpy(&day, source, sizeof day);
        return fielddata::TimeStampToDateTime({0, day});
      }
      case ftTime: {
        int32_t time = 0;
        std::memcpy(&time, source, sizeof time);
        return fielddata::TimeStampToDateTime({time, fielddata::DateDelta});
      }
      default: {
        double msecs = 0;
        std::memcpy(&msecs, source, sizeof msecs);
        return fielddata::TimeStampToDateTime(fielddata::MSecsToTimeStamp(msecs));
      }
    }
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

// FieldNo counts from 1, so FieldNo 3 is engine position 2. FieldNo 0, or one past the table
// definition's internal field count, raises error 10116.
int TVorBaseTable::EngineField(const TField* field) const {
  const int position = field->FieldNo() - 1;
  if (position < 0 ||
      position >= const_cast<TVorBaseTable*>(this)->TableDef().InternalFields().Count()) {
    RaiseDatabaseError(10116, "TVorBaseTable.EngineField", field->FieldName(), this);
  }
  return position;
}

// Chooses the buffer that field reads and writes use in each dataset state. Browsing an empty
// dataset gives nullptr, which GetFieldData reports as no value. In SetKey state the buffer
// depends on the key mode: the key buffer, or the range buffer for FKeyRangeBound.
TRecordBuffer TVorBaseTable::StateBuffer() {
  switch (State()) {
    case dsBrowse:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue:
      return ActiveBuffer();
    case dsSetKey:
      if (FKeyMode == kmKeyBuffer) return FKeyBuffer.data();
      if (FKeyMode == kmRange) return RangeRecBuf(FKeyRangeBound);
      RaiseDatabaseError(8581, "TVorBaseTable.GetActiveRecBuf",
                         "State error - no KeyMode set for SetKey state", this);
    case dsCalcFields:
      return CalcBuffer();
    case dsFilter:
      return FFilterBuffer.empty() ? nullptr : FFilterBuffer.data();
    default:
      return nullptr;
  }
}

// Calculated and lookup fields come from the calc area: a presence byte of 0 means null, and
// otherwise DataSize bytes follow it. For a blob the result only tells whether its stored length
// is above zero; buffer is left untouched.
bool TVorBaseTable::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer record = StateBuffer();
  if (record == nullptr) return false;
  if (field->FieldKind() != fkData) {
    const uint8_t* data = record + FCalcFieldsOffset + field->Offset();
    if (data[0] == 0) return false;
    if (buffer != nullptr) std::memcpy(buffer, data + 1, static_cast<size_t>(field->DataSize()));
    return true;
  }
  const int position = EngineField(field);
  if (field->IsBlob()) return InternalGetFieldLength(position, record) > 0;
  // The native buffer is zeroed first so that any bytes the engine value does not cover stay zero.
  if (buffer != nullptr) std::memset(buffer, 0, static_cast<size_t>(field->DataSize()));
  bool isNull = true;
  if (IsDateKind(field->DataType())) {
    double stored = 0;
    // Date kinds are read from the record as a stored double and then converted back to their
    // native form.
    DataSetGetFieldDataFromRecBuf(position, isNull, &stored, record);
    if (!isNull && buffer != nullptr) StoredToNative(field->DataType(), stored, buffer);
    return !isNull;
  }
  // Straight from the record image: the engine's value is at most the native size (a
  // boolean is 1 byte of the native 2), and the rest of the native value stays zero.
  const TInternalFieldItem& item = RecordMgr().Fields().Items(position);
  const std::span<const uint8_t> image(record, static_cast<size_t>(TableRecordSize()));
  isNull = TFieldValue::IsNull(item, image);
  if (!isNull && buffer != nullptr) {
    const std::span<const uint8_t> value = TFieldValue::View(item, image);
    const size_t size = std::min(value.size(), static_cast<size_t>(field->DataSize()));
    if (size > 0) std::memcpy(buffer, value.data(), size);
  }
  return !isNull;
}

// Writes are allowed only in the listed states. SetKey, Filter and NewValue states write into the
// buffer that StateBuffer gives for that state.
void TVorBaseTable::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState state = State();
  switch (state) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      break;
    default:
      DatabaseError(dbconsts::SNotEditing);
  }
  TRecordBuffer record = StateBuffer();
  if (record == nullptr) DatabaseError(dbconsts::SNotEditing);
  if (field->FieldKind() != fkData) {
    // For a non-data field only the calc area is written: the presence byte is set, and the data
    // is copied, or zeroed when the value is null.
    uint8_t* data = record + FCalcFieldsOffset + field->Offset();
    data[0] = buffer != nullptr ? 1 : 0;
    if (buffer != nullptr) {
      std::memcpy(data + 1, buffer, static_cast<size_t>(field->DataSize()));
    } else {
      std::memset(data + 1, 0, static_cast<size_t>(field->DataSize()));
    }
  } else {
    // In CalcFields state only calculated fields may be set; assigning a data field there raises
    // SNotEditing.
    if (state == dsCalcFields) DatabaseError(dbconsts::SNotEditing);
    const int position = EngineField(field);
    // Validation and the write privilege check run only for real edits and inserts, not for key,
    // filter or new-value buffers. Both run before anything is stored.
    if (state == dsEdit || state == dsInsert) {
      field->Validate(buffer);
      CheckFieldWritePrivilege(position);
    }
    if (buffer == nullptr) {
      DataSetSetFieldDataToRecBuf(position, 0, record, nullptr, true);
    } else if (IsDateKind(field->DataType())) {
      const double stored = NativeToStored(field->DataType(), buffer);
      DataSetSetFieldDataToRecBuf(position, sizeof stored, record, &stored, false);
    } else if (field->DataType() == ftString || field->DataType() == ftFixedChar) {
      const auto* text = static_cast<const char*>(buffer);
      // The length is bounded by DataSize. With DataSize 21, "abc" followed by a terminator stores
      // length 3. Text with no terminator within 21 bytes stores all 21 bytes.
      const auto length =
          static_cast<int32_t>(strnlen(text, static_cast<size_t>(field->DataSize())));
      DataSetSetFieldDataToRecBuf(position, length, record, text, false);
    } else {
      // Every other type passes length -1 to DataSetSetFieldDataToRecBuf.
      DataSetSetFieldDataToRecBuf(position, -1, record, buffer, false);
    }
    if (state == dsEdit || state == dsInsert) SetRecordState(2);
  }
  // No field-change event is sent while calculated fields are being computed.
  if (state != dsCalcFields) DataEvent(deFieldChange, field);
}

std::unique_ptr<TStream> TVorBaseTable::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  return std::make_unique<TBlobStream>(field, mode);
}

// The definitions are cleared even when the table is closed, so a closed table reports none.
// Hidden engine indexes are never listed.
void TVorBaseTable::UpdateIndexDefs() {
  FIndexDefs.Clear();
  if (!Opened()) return;
  for (int i = 0; i < IndexMgr().Count(); ++i) {
    if (IndexMgr().Items(i).Hidden) continue;
    GetIndexDefFromIndex(i, FIndexDefs);
  }
  FIndexDefs.SetUpdated(true);
}

// ---- Filters ----

void TVorBaseTable::SetFiltered(bool value) {
  // While inactive, only the property changes; the filter is prepared when the dataset opens.
  if (!Active()) {
    TVorDataSet::SetFiltered(value);
    return;
  }
  CheckBrowseMode();
  const bool old = Filtered();
  TVorDataSet::SetFiltered(value);
  // Only a switch from off to on prepares the filter. If that fails, the old flag is put back and
  // the filter reset before the exception goes on. Setting true while already filtered skips
  // preparation and only moves to the first record.
  if (value && !old) {
    try {
      PrepareFilter();
    } catch (...) {
      TVorDataSet::SetFiltered(old);
      ResetFilter();
      throw;
    }
  } else if (!value) {
    ResetFilter();
  }
  First();
}

// The options matter only while an active dataset is filtered. Passing the current options changes
// nothing and keeps the position.
void TVorBaseTable::SetFilterOptions(TFilterOptions options) {
  if (!Active() || !Filtered()) {
    TVorDataSet::SetFilterOptions(options);
    return;
  }
  CheckBrowseMode();
  if (options == FilterOptions()) return;
  TVorDataSet::SetFilterOptions(options);
  PrepareFilter();
  First();
}

void TVorBaseTable::SetFilter(const std::string& text) {
  if (!Active() || !Filtered()) {
    TVorDataSet::SetFilter(text);
    return;
  }
  CheckBrowseMode();
  const std::string old = Filter();
  if (text != old) {
    TVorDataSet::SetFilter(text);
    // On failure, the old text is restored and prepared again, and any failure of that second
    // attempt is swallowed. The original exception then propagates without a call to First.
    try {
      PrepareFilter();
    } catch (...) {
      // The dataset keeps showing what the previous filter let through.
      TVorDataSet::SetFilter(old);
      try {
        PrepareFilter();
      } catch (...) {
      }
      throw;
    }
  }
  First();
}

void TVorBaseTable::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (Active()) CheckBrowseMode();
  TVorDataSet::SetOnFilterRecord(std::move(handler));
  // The hook is installed or removed even while inactive, so an event assigned before Open takes
  // effect once the dataset opens.
  InstallRecordFilter();
  if (Active() && Filtered()) First();
}

void TVorBaseTable::InstallRecordFilter() {
  if (OnFilterRecord()) {
    SetRecordFilter(
        [this](TVorDataSet&, const uint8_t* buffer) { return RecordFilterHook(buffer); });
  } else {
    SetRecordFilter(nullptr);
  }
}

// Each record is copied into FFilterBuffer under the temporary Filter state, so fields read inside
// the handler come from that copy. The buffer is zeroed first, so calc fields and info read as
// empty. With no handler, or before the filter buffer exists, every record is accepted.
bool TVorBaseTable::RecordFilterHook(const uint8_t* buffer) {
  if (!OnFilterRecord() || FFilterBuffer.empty()) return true;
  bool accept = true;
  const TDataSetState old = SetTempState(dsFilter);
  try {
    std::memset(FFilterBuffer.data(), 0, FFilterBuffer.size());
    std::memcpy(FFilterBuffer.data(), buffer, static_cast<size_t>(TableRecordSize()));
    // The handler may set accept to false to hide the record.
    OnFilterRecord()(*this, accept);
  } catch (...) {
    accept = true;
    try {
      InternalHandleException();
    } catch (...) {
      // Without an application handler the failure of one handler call is dropped: the
      // record stays visible.
    }
  }
  RestoreState(old);
  return accept;
}

bool TVorBaseTable::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  UpdateCursorPos();
  CursorPosChanged();
  // Without an active filter, filtering is switched on just for this search so the engine moves
  // honour Filter and OnFilterRecord. It is switched off again on both the success path and the
  // failure path.
  const bool switchedOn = !Filtered();
  bool found = false;
  try {
    if (switchedOn) {
      TVorDataSet::SetFiltered(true);
      PrepareFilter();
    }
    if (goForward) {
      found = restart ? DataSetFirst() : DataSetNext();
    } else {
      found = restart ? DataSetLast() : DataSetPrior();
    }
  } catch (...) {
    if (switchedOn) {
      TVorDataSet::SetFiltered(false);
      ResetFilter();
    }
    throw;
  }
  if (switchedOn) {
    TVorDataSet::SetFiltered(false);
    ResetFilter();
  }
  // The framework is moved, and after-scroll runs, only when a record was found; otherwise its
  // position is unchanged.
  if (found) {
    ResyncToEngineRecord(rmExact | rmCenter);
    DoAfterScroll();
  }
  return found;
}

// ---- Locate and lookup ----

void TVorBaseTable::ApplyLocateValues(const std::string& keyFields, const Variant& keyValues) {
  // The caller holds the temporary Filter state, so SetAsVariant writes into FFilterBuffer. Only
  // data fields may be key fields; any other kind raises error 10000.
  std::vector<TField*> fields;
  GetFieldList(fields, keyFields);
  for (TField* field : fields) {
    if (field->FieldKind() != fkData) {
      RaiseDatabaseError(10000, "TVorBaseTable.LocateRecord", field->FieldName(), this);
    }
  }
  // With one key field, a one-element array is unwrapped. With several fields, the array count
  // must match: two fields given a single value raise SKeyValueCount with 1 and 2.
  if (fields.size() == 1) {
    fields[0]->SetAsVariant(keyValues.IsArray() && keyValues.ArrayCount() == 1 ? keyValues[0]
                                                                               : keyValues);
    return;
  }
  if (!keyValues.IsArray() || keyValues.ArrayCount() != static_cast<int>(fields.size())) {
    DatabaseError(Format(
        dbconsts::SKeyValueCount,
        {keyValues.IsArray() ? keyValues.ArrayCount() : 1, static_cast<int>(fields.size())}));
  }
  for (size_t i = 0; i < fields.size(); ++i)
    fields[i]->SetAsVariant(keyValues[static_cast<int>(i)]);
}

// An index scores one point for each leading index field that matches the key names in the same
// order. A case-insensitive locate stops counting at a string field unless the index or its
// CaseInsFields makes that field case-insensitive. For names A;B, an index on A;B is taken at
// once, while an index on A;C scores 1.
std::string TVorBaseTable::ChooseLocateIndex(const std::vector<std::string>& names,
                                             TLocateOptions options, bool& scored) {
  scored = false;
  int bestScore = 0;
  std::string best;
  const bool caseInsensitive = (options & loCaseInsensitive) != 0;
  for (int i = 0; i < FIndexDefs.Count(); ++i) {
    const TIndexDef& def = FIndexDefs[i];
    int score = 0;
    try {
      const std::vector<std::string> fields = SplitNames(def.Fields());
      while (
          score < static_cast<int>(fields.size()) && score < static_cast<int>(names.size()) &&
          vordb::SameName(fields[static_cast<size_t>(score)], names[static_cast<size_t>(score)])) {
        TField* field = FindField(fields[static_cast<size_t>(score)]);
        if (caseInsensitive && field != nullptr && field->DataType() == ftString &&
            (def.Options() & ixCaseInsensitive) == 0 &&
            !ListHas(def.CaseInsFields(), fields[static_cast<size_t>(score)])) {
          break;
        }
        ++score;
      }
      // A full match needs every key name and every index field to be used, so an index on A;B;C
      // is not taken at once for A;B.
      if (score == static_cast<int>(names.size()) && score == static_cast<int>(fields.size())) {
        scored = true;
        return def.Name();
      }
    } catch (const std::exception&) {
      score = 0;
    }
    // Only a strictly higher score replaces the current best, so the first index with the top
    // score wins a tie.
    if (score > bestScore) {
      bestScore = score;
      best = def.Name();
    }
  }
  if (bestScore > 0) {
    scored = true;
    return best;
  }
  // When no index scores, the current index is used and scored stays false for DoLocate.
  return CurrentIndexName();
}

bool TVorBaseTable::LocateRecord(const std::string& keyFields, const Variant& keyValues,
                                 bool goToRecord, TLocateOptions options) {
  CheckBrowseMode();
  CursorPosChanged();
  const TDataSetState old = SetTempState(dsFilter);
  try {
    // InitKeyBuffer marks the filter buffer before the locate values are written into it. The
    // temporary state is restored on both paths before the index is chosen.
    std::memset(FFilterBuffer.data(), 0, FFilterBuffer.size());
    InitKeyBuffer(FFilterBuffer.data(), false);
    ApplyLocateValues(keyFields, keyValues);
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
  const std::vector<std::string> names = SplitNames(keyFields);
  bool scored = false;
  const std::string index = ChooseLocateIndex(names, options, scored);
  // The filter buffer is passed twice, as the key and as the target record. The record found
  // therefore ends up in FFilterBuffer, where Lookup reads its values.
  return DoLocate(index, FFilterBuffer.data(), goToRecord, scored, options, names,
                  FFilterBuffer.data());
}

bool TVorBaseTable::Locate(const std::string& keyFields, const Variant& keyValues,
                           TLocateOptions options) {
  DoBeforeScroll();
  const bool found = LocateRecord(keyFields, keyValues, true, options);
  if (found) {
    ResyncToEngineRecord(rmExact | rmCenter);
    DoAfterScroll();
  }
  return found;
}

Variant TVorBaseTable::Lookup(const std::string& keyFields, const Variant& keyValues,
                              const std::string& resultFields) {
  Variant result;
  // With goToRecord false and options 0, the framework position does not change, and the result
  // stays an empty Variant when nothing matches.
  if (!LocateRecord(keyFields, keyValues, false, 0)) return result;
  const TDataSetState old = SetTempState(dsFilter);
  try {
    // Calculated fields are computed on the found record's copy, so they can appear among the
    // result fields.
    GetCalcFields(FFilterBuffer.data());
    result = FieldValues(resultFields);
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
  return result;
}

// ---- The framework's key buffers (SetKey, GotoKey, GotoNearest) ----

void TVorBaseTable::InternalSetKey(bool clearKey) {
  // clearKey false keeps the previous key, so it can be edited further.
  FKeyMode = kmKeyBuffer;
  if (clearKey) {
    std::memset(FKeyBuffer.data(), 0, FKeyBuffer.size());
    InitKeyBuffer(FKeyBuffer.data(), true);
  }
}

void TVorBaseTable::InternalCancelKey() {
  FKeyMode = kmNone;
}

bool TVorBaseTable::InternalGotoKey(bool nearest) {
  // The key mode ends before the search, so fields read afterwards no longer see the key buffer. A
  // nearest search uses fmNearest and gives no match check.
  FKeyMode = kmNone;
  if (nearest) return FindKeyFromBuffer(FKeyBuffer.data(), fmNearest, false, CurrentIndexName());
  return GotoKeyBuffer();
}

bool TVorBaseTable::GotoKeyBuffer() {
  // The key fields not given sort below every value in the key buffer, so the search lands on
  // the first record with the given leading fields, if there is one; whether it has them is
  // asked of the index with the same key made to sort above every such record.
  const bool began = !ReadLocked();
  // A read lock is started only when none is already held, and only a lock started here is ended.
  // A failure while ending it during unwinding is dropped so the search's own exception
  // propagates.
  if (began) BeginRead();
  try {
    bool found = FindKeyFromBuffer(FKeyBuffer.data(), fmAtOrAbove, false, CurrentIndexName());
    if (found) found = CurrentKeyMatches(FKeyBuffer.data());
    if (began) EndAccess();
    return found;
  } catch (...) {
    try {
      if (began) EndAccess();
    } catch (...) {
    }
    throw;
  }
}

// Names are compared with exact, case-sensitive string equality, unlike the SameName matching used
// for fields. The pointer refers into IndexMgr.
TIndexItem* TVorBaseTable::FindIndexItem(const std::string& name) {
  for (int i = 0; i < IndexMgr().Count(); ++i) {
    if (IndexMgr().Items(i).IndexName == name) return &IndexMgr().Items(i);
  }
  return nullptr;
}

bool TVorBaseTable::CurrentKeyMatches(const uint8_t* keyBuffer) {
  TIndexItem* item = FindIndexItem(CurrentIndexName());
  if (item == nullptr) return false;
  // The copy leaves the caller's key buffer unchanged. Only key fields with a null flag inside the
  // record image are changed there; hidden key fields are skipped.
  std::vector<uint8_t> high(keyBuffer, keyBuffer + RecBufSize());
  for (int i = 0; i < item->KeyFields.Count(); ++i) {
    const TKeyFieldItem& key = item->KeyFields.Items(i);
    if (key.Hidden || key.NullFlagOffset < 0 || key.NullFlagOffset >= TableRecordSize()) continue;
    uint8_t& flag = high[static_cast<size_t>(key.NullFlagOffset)];
    if (flag == dsbuf::NullFlagBelow) flag = dsbuf::NullFlagAbove;
  }
  SetTrailerKeyState(high.data(), dsbuf::KeyStateAbove);
  const TKeyMarkers markers = KeyMarkersFor(*item, high.data());
  std::vector<uint8_t> key(dsbuf::RangeKeyBufSize, 0);
  item->BuildKeyToBuffer(
      key, std::span<const uint8_t>(high.data(), static_cast<size_t>(TableRecordSize())), &markers);
  // The record found lies at or above the lower key; at or below the upper one as well, its
  // given fields agree.
  return item->CompareWithCurrentKey(&markers, key) >= 0;
}
