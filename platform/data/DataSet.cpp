/*
 * Implements the generic dataset engine that descendants drive through the Internal* protocol. It
 * covers opening and closing the cursor, binding fields to their definitions, temporary states for
 * calculating and filtering, and a ring of record buffers that navigation fills. FBuffers holds
 * FBufferCount buffers plus one more; GetRecord reads into the buffer just past the FRecordCount
 * buffered records before that record joins the ring. FActiveRecord indexes the current record
 * among them. Every event passes through DataEvent, which marks the record modified, recalculates
 * fields, and then either forwards the event to data sources or, while controls are disabled,
 * marks it pending for EnableControls.
 */
#include "platform/data/DataSet.h"

#include <algorithm>
#include <utility>

#include "platform/Format.h"
#include "platform/data/DataSource.h"
#include "platform/data/DbConsts.h"

using namespace dbconsts;

void DatabaseError(const std::string& message) {
  throw EDatabaseError(message);
}

namespace {

// Field types that share a native form, so that a persistent field of one kind can show a
// definition of the other.
int NativeClass(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
      return ftString;
    case ftInteger:
    case ftAutoInc:
      return ftInteger;
    case ftFloat:
    case ftCurrency:
      return ftFloat;
    default:
      // Every blob kind maps to ftBlob, so for example a memo field can bind to a graphic
      // definition.
      return IsBlobType(type) ? ftBlob : type;
  }
}

}  // namespace

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), FFields(this), FFieldDefs(this) {}

// FState is set directly, not through SetState, so no deUpdateState event goes out. The loop ends
// only because SetDataSet(nullptr) takes each source out of FDataSources.
TDataSet::~TDataSet() {
  // The overrides are gone by now, so nothing here may reach them: data sources forget
  // this dataset, and the buffers and fields go with the members.
  FState = dsInactive;
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
}

// --- Opening and closing ---

void TDataSet::SetActive(bool active) {
  // Opening runs BeforeOpen and OpenCursor, then dsBrowse tells the controls, then AfterOpen, and
  // AfterScroll only when there is a record.
  if (active == Active()) return;
  if (active) {
    DoBeforeOpen();
    try {
      OpenCursor();
    } catch (...) {
      // The half-built cursor is released. Any error from that cleanup is swallowed so that the
      // original exception is the one rethrown.
      try {
        CloseCursor();
      } catch (...) {
        // The failure to open is the one to report.
      }
      FState = dsInactive;
      throw;
    }
    SetState(dsBrowse);
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
  } else {
    DoBeforeClose();
    // Controls hear deUpdateState with dsInactive before the buffers are freed.
    SetState(dsInactive);
    CloseCursor();
    DoAfterClose();
  }
}

void TDataSet::OpenCursor() {
  // Active from here on, but controls hear of it only when the records are there.
  FState = dsOpening;
  // Fields that existed before opening are persistent; only fields created here are destroyed
  // again on close.
  FDefaultFields = FFields.Count() == 0;
  InternalOpen();
  if (FDefaultFields && FFields.Count() == 0) CreateFields();
  if (!FFieldsBound) BindFields(true);
  // Allocates FBufferCount + 1 buffers now that the state is no longer dsInactive. The first
  // allocation sends no event.
  UpdateBufferCount();
  ClearBuffers();
  GetNextRecords();
  // Opening lands before the first record: BOF is set, and EOF is set only when nothing was
  // fetched.
  FBOF = true;
  FEOF = FRecordCount == 0;
}

void TDataSet::CloseCursor() {
  // release runs whether or not InternalClose throws, so fields are unbound and buffers freed
  // either way.
  auto release = [this] {
    if (FFieldsBound) BindFields(false);
    if (FDefaultFields) DestroyFields();
    for (TRecordBufferPtr& buffer : FBuffers)
      if (buffer) FreeRecordBuffer(buffer);
    FBuffers.clear();
    FBufferCount = 0;
    ClearBuffers();
    FCalcBuffer = nullptr;
  };
  try {
    InternalClose();
  } catch (...) {
    release();
    throw;
  }
  release();
}

void TDataSet::CheckActive() const {
  if (FState == dsInactive) DatabaseError(SDataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (FState != dsInactive) DatabaseError(SDataSetOpen);
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) DatabaseError(SDataSetReadOnly);
}

// --- Fields ---

void TDataSet::InitFieldDefs() {
  // FDescribing is true only while the descendant fills the definitions, and it is reset on
  // failure as well. FUpdated is set only on success.
  FFieldDefs.FDescribing = true;
  try {
    InternalInitFieldDefs();
  } catch (...) {
    FFieldDefs.FDescribing = false;
    throw;
  }
  FFieldDefs.FDescribing = false;
  FFieldDefs.FUpdated = true;
}

void TDataSet::CreateFields() {
  for (int i = 0; i < FFieldDefs.Count(); ++i) FFieldDefs[i].CreateField(*this);
}

void TDataSet::DestroyFields() {
  FFields.Clear();
}

void TDataSet::BindFields(bool binding) {
  FCalcFieldsSize = 0;
  FHasLookupFields = false;
  for (int i = 0; i < FFields.Count(); ++i) {
    TField* field = FFields[i];
    if (!binding) {
      field->FFieldNo = 0;
      field->FOffset = 0;
      continue;
    }
    // A data field finds its definition by name and takes FFieldNo = index + 1, so field numbers
    // start at 1.
    if (field->FieldKind() == fkData) {
      const int index = FFieldDefs.IndexOf(field->FieldName());
      if (index < 0) DatabaseError(Format(SFieldNotFound, {field->FieldName()}));
      const TFieldDef& def = FFieldDefs[index];
      // Example: a persistent ftString field over an ftFixedChar definition is accepted; over
      // ftInteger it raises SFieldTypeMismatch.
      if (NativeClass(field->DataType()) != NativeClass(def.DataType())) {
        DatabaseError(
            Format(SFieldTypeMismatch, {field->DisplayName(), FieldTypeName(field->DataType()),
                                        FieldTypeName(def.DataType())}));
      }
      field->FFieldNo = index + 1;
      // A value the definition cannot hold must be refused by the field already.
      if (NativeClass(def.DataType()) == ftString) field->FSize = def.Size();
    } else {
      if (field->FieldKind() == fkLookup) {
        if (field->LookupDataSet() == nullptr || field->KeyFields.empty() ||
            field->LookupKeyFields.empty() || field->LookupResultField.empty())
          DatabaseError(Format(SLookupInfoError, {field->DisplayName()}));
        // Looking up in itself would move this dataset while it reads a record.
        if (field->LookupDataSet() == this)
          DatabaseError(Format(SCircularLookup, {field->DisplayName()}));
        FHasLookupFields = true;
      }
      // Each calculated or lookup field gets FFieldNo -1 and takes DataSize() + 1 bytes of the
      // calc area. Fields of size 4 and 8 get offsets 0 and 5, and the total is 14.
      field->FFieldNo = -1;
      field->FOffset = FCalcFieldsSize;
      FCalcFieldsSize += field->DataSize() + 1;
    }
  }
  FFieldsBound = binding;
}

void TDataSet::GetFieldList(std::vector<TField*>& list, const std::string& fieldNames) const {
  size_t start = 0;
  // Splits on ';', trims spaces and skips blank names: "A; B;;" gives A and B, each looked up
  // through FieldByName.
  while (start <= fieldNames.size()) {
    const size_t end = fieldNames.find(';', start);
    std::string name =
        fieldNames.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t first = name.find_first_not_of(' ');
    if (first != std::string::npos) {
      name = name.substr(first, name.find_last_not_of(' ') - first + 1);
      list.push_back(FieldByName(name));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

Variant TDataSet::FieldValues(const std::string& fieldNames) const {
  std::vector<TField*> fields;
  GetFieldList(fields, fieldNames);
  // One name gives the bare value; several give an array in the order named.
  if (fields.size() == 1) return fields[0]->AsVariant();
  std::vector<Variant> values;
  values.reserve(fields.size());
  for (TField* field : fields) values.push_back(field->AsVariant());
  return Variant::Array(std::move(values));
}

void TDataSet::SetFieldValues(const std::string& fieldNames, const Variant& values) {
  std::vector<TField*> fields;
  GetFieldList(fields, fieldNames);
  if (fields.size() == 1 && !values.IsArray()) {
    fields[0]->SetAsVariant(values);
    return;
  }
  // A non-array value counts as zero elements, so it is refused for two or more fields. A single
  // field given an array needs exactly one element.
  if (values.ArrayCount() != static_cast<int>(fields.size()))
    DatabaseError(Format(SKeyValueCount, {values.ArrayCount(), static_cast<int>(fields.size())}));
  for (size_t i = 0; i < fields.size(); ++i) fields[i]->SetAsVariant(values[static_cast<int>(i)]);
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  // Flagged bfInserted so that SetCurrentRecord positions on it through InternalSetToRecord.
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  // FCalcFieldsSize is nonzero exactly when some bound field is not fkData, since each such field
  // adds at least one byte.
  if (FCalcFieldsSize > 0) CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  const TRecordBuffer saved = FCalcBuffer;
  FCalcBuffer = buffer;
  // The temporary state raises FTempStateDepth, so data sources hear nothing during the
  // calculation. FCalcBuffer and the state are restored whether or not the calculation fails.
  const TDataSetState old = SetTempState(dsCalcFields);
  try {
    ClearCalcFields(buffer);
    if (FHasLookupFields) CalculateLookupFields();
    DoOnCalcFields();
  } catch (...) {
    RestoreState(old);
    FCalcBuffer = saved;
    throw;
  }
  RestoreState(old);
  FCalcBuffer = saved;
}

void TDataSet::CalculateLookupFields() {
  for (int i = 0; i < FFields.Count(); ++i) {
    TField* field = FFields[i];
    if (field->FieldKind() != fkLookup || field->LookupDataSet() == nullptr) continue;
    std::vector<TField*> keys;
    GetFieldList(keys, field->KeyFields);
    std::vector<Variant> values;
    bool anyNull = false;
    for (TField* key : keys) {
      values.push_back(key->AsVariant());
      anyNull = anyNull || values.back().IsNull();
    }
    // A lookup dataset being edited is left alone: searching it would post its change.
    if (anyNull || field->LookupDataSet()->State() != dsBrowse) continue;
    // One key field is looked up by its bare value, several by an array in KeyFields order.
    const Variant keyValues = values.size() == 1 ? values[0] : Variant::Array(std::move(values));
    field->SetAsVariant(field->LookupDataSet()->Lookup(field->LookupKeyFields, keyValues,
                                                       field->LookupResultField));
  }
}

bool TDataSet::DoFilterRecord() {
  if (!FOnFilterRecord) return true;
  // Without a handler every record is accepted; the handler hides a record by clearing accept.
  bool accept = true;
  const TDataSetState old = SetTempState(dsFilter);
  try {
    FOnFilterRecord(*this, accept);
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
  return accept;
}

void TDataSet::CheckRequiredFields() {
  for (int i = 0; i < FFields.Count(); ++i) {
    TField* field = FFields[i];
    // Read-only, calculated and lookup fields are never reported as missing.
    if (field->Required && !field->ReadOnly && field->FieldKind() == fkData && field->IsNull())
      DatabaseError(Format(SFieldRequired, {field->DisplayName()}));
  }
}

void TDataSet::FreeFieldBuffers() {
  for (int i = 0; i < FFields.Count(); ++i) FFields[i]->FreeBuffers();
}

// --- States and events ---

void TDataSet::SetState(TDataSetState state) {
  if (FState == state) return;
  FState = state;
  // Every real state change resets FModified; SetTempState does not.
  FModified = false;
  DataEvent(deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState state) {
  const TDataSetState old = FState;
  FState = state;
  // Depth counts nested temporary states; while it is above zero, DataEvent forwards nothing.
  ++FTempStateDepth;
  return old;
}

void TDataSet::RestoreState(TDataSetState state) {
  FState = state;
  // Guarded so that an unbalanced RestoreState cannot make the depth negative.
  if (FTempStateDepth > 0) --FTempStateDepth;
}

void TDataSet::DataEvent(TDataEvent event, const void* info) {
  if (event == deFieldChange) {
    // Temporary states (calculating, filtering) fall through here unseen.
    if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) return;
    auto* field = static_cast<TField*>(const_cast<void*>(info));
    if (FState != dsSetKey && field != nullptr) {
      // A change to a data or internal-calc field marks the record modified and, with
      // AutoCalcFields, recalculates the active buffer. OnChange fires for a field of any kind.
      if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
        FModified = true;
        if (AutoCalcFields && FCalcFieldsSize > 0 && ActiveBuffer() != nullptr)
          CalculateFields(ActiveBuffer());
      }
      if (field->OnChange) field->OnChange(*field);
    }
  }
  if (FTempStateDepth > 0) return;
  // While controls are disabled, events are held as pending. The switch to dsInactive still gets
  // through.
  if (FDisableCount > 0 && !(event == deUpdateState && FState == dsInactive)) {
    FEventsPending = true;
    return;
  }
  NotifyDataSources(event, info);
}

void TDataSet::NotifyDataSources(TDataEvent event, const void* info) {
  // Iterates over a copy and skips any source that a handler removed meanwhile.
  const std::vector<TDataSource*> sources = FDataSources;
  for (TDataSource* source : sources)
    if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
      source->DataEvent(event, info);
}

void TDataSet::DisableControls() {
  if (FDisableCount == 0) {
    // Only the outermost call records the state that EnableControls compares against.
    FDisableState = FState;
    FEventsPending = false;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  // Surplus calls are ignored; only the call that brings the count to zero notifies.
  if (FDisableCount == 0 || --FDisableCount > 0) return;
  const bool stateChanged = FDisableState != FState;
  if (stateChanged) NotifyDataSources(deUpdateState, nullptr);
  // A single deDataSetChange stands for all held-back events: DisableControls, Next, Next,
  // EnableControls gives the controls one change.
  if (FState != dsInactive && (FEventsPending || stateChanged))
    NotifyDataSources(deDataSetChange, nullptr);
  FEventsPending = false;
}

void TDataSet::AddDataSource(TDataSource* source) {
  FDataSources.push_back(source);
  // A new source may bring links that want more buffers.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  std::erase(FDataSources, source);
  UpdateBufferCount();
}

void TDataSet::CheckOperation(const std::function<void()>& operation,
                              const TDataSetErrorEvent& onError) {
  for (;;) {
    try {
      operation();
      return;
    } catch (EDatabaseError& e) {
      // Without a handler, or when the handler leaves daFail, the database error propagates.
      // daAbort turns it into EAbort, and any other action runs the operation again.
      if (!onError) throw;
      TDataAction action = daFail;
      onError(*this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort("Operation aborted");
    }
  }
}

// --- The ring of record buffers ---

TRecordBuffer TDataSet::ActiveBuffer() const {
  // With no records there is no active buffer, even though buffers are allocated.
  return FRecordCount > 0 ? FBuffers[static_cast<size_t>(FActiveRecord)].get() : nullptr;
}

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  // -1 means the cursor position is unknown, so the next SetCurrentRecord repositions.
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

// Moves the buffer at from to position to and shifts the buffers between by one: from 3 to 0 turns
// [a b c d] into [d a b c].
void TDataSet::MoveRingBuffer(int from, int to) {
  auto first = FBuffers.begin();
  if (from > to) {
    std::rotate(first + to, first + from, first + from + 1);
  } else if (from < to) {
    std::rotate(first + from, first + from + 1, first + to + 1);
  }
}

void TDataSet::UpdateBufferCount() {
  if (FState == dsInactive) return;
  // The ring is as large as the largest BufferCount of any link of any source, and at least 1.
  int count = 1;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FLinks) count = std::max(count, link->BufferCount());
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(int count) {
  // FBuffers holds one buffer more than the ring size.
  if (count == FBufferCount && static_cast<int>(FBuffers.size()) == count + 1) return;
  if (FBuffers.empty()) {
    for (int i = 0; i <= count; ++i) FBuffers.push_back(AllocRecordBuffer());
    FBufferCount = count;
    return;
  }
  if (count > FBufferCount) {
    // New buffers join behind the scratch one; all of them are free.
    for (int i = FBufferCount; i < count; ++i) FBuffers.push_back(AllocRecordBuffer());
    FBufferCount = count;
    if (FState == dsBrowse && FRecordCount > 0) {
      // The enlarged ring is filled with records after the current ones, then before them.
      GetNextRecords();
      GetPriorRecords();
    }
  } else {
    const int excess = FRecordCount - count;
    if (excess > 0) {
      // Keep the active record: drop records behind it first, then before it.
      const int dropEnd = std::min(excess, FRecordCount - 1 - FActiveRecord);
      const int dropFront = excess - dropEnd;
      std::rotate(FBuffers.begin(), FBuffers.begin() + dropFront, FBuffers.begin() + FRecordCount);
      FRecordCount = count;
      FActiveRecord -= dropFront;
      CursorPosChanged();
    }
    while (static_cast<int>(FBuffers.size()) > count + 1) {
      // The dropped records now sit past the kept ones, so freeing from the back releases them and
      // leaves one spare buffer.
      FreeRecordBuffer(FBuffers.back());
      FBuffers.pop_back();
    }
    FBufferCount = count;
  }
  // During opening OpenCursor fills the records itself, so no event is sent yet.
  if (FState != dsOpening) DataEvent(deDataSetChange);
}

void TDataSet::SetCurrentRecord(int index) {
  if (FCurrentRecord == index) return;
  TRecordBuffer buffer = FBuffers[static_cast<size_t>(index)].get();
  // A buffer flagged bfBOF or bfEOF marks a position past an end, so the cursor goes to the first
  // or last record instead.
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

bool TDataSet::GetNextRecord() {
  // Reading next continues from the last buffered record, so the cursor moves there first.
  if (FRecordCount > 0) SetCurrentRecord(FRecordCount - 1);
  // A failed read leaves the ring untouched, since only the spare buffer was written.
  if (GetRecord(FBuffers[static_cast<size_t>(FRecordCount)].get(), gmNext, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else if (FRecordCount < FBufferCount) {
    ++FRecordCount;
  } else {
    // The first record leaves the ring; its buffer becomes the scratch one.
    std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.begin() + FBufferCount + 1);
    if (FActiveRecord > 0) --FActiveRecord;
  }
  FCurrentRecord = FRecordCount - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  if (GetRecord(FBuffers[static_cast<size_t>(FRecordCount)].get(), gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else {
    // The new record goes in front; with a full ring the last one falls into the scratch.
    MoveRingBuffer(FRecordCount, 0);
    if (FRecordCount < FBufferCount) {
      ++FRecordCount;
      ++FActiveRecord;
    } else if (FActiveRecord < FRecordCount - 1) {
      ++FActiveRecord;
    }
  }
  FCurrentRecord = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int count = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++count;
  return count;
}

int TDataSet::GetPriorRecords() {
  int count = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++count;
  return count;
}

void TDataSet::Resync(TResyncMode mode) {
  CheckActive();
  // The current record is read into the spare buffer and then swapped to index 0 to restart the
  // ring from it.
  TRecordBuffer scratch = FBuffers[static_cast<size_t>(FRecordCount)].get();
  if (mode & rmExact) {
    CursorPosChanged();
    // rmExact needs the exact record. Otherwise the current, next or prior record is accepted, and
    // if none exists the buffers are emptied.
    if (GetRecord(scratch, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound);
  } else if (GetRecord(scratch, gmCurrent, false) != grOK &&
             GetRecord(scratch, gmNext, false) != grOK &&
             GetRecord(scratch, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange);
    return;
  }
  // rmCenter puts the record in the middle: with 5 buffers, 2 records come before it. Otherwise as
  // many come before it as the active record had.
  int before = (mode & rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  std::swap(FBuffers[0], FBuffers[static_cast<size_t>(FRecordCount)]);
  ActivateBuffers();
  try {
    while (before > 0 && GetPriorRecord()) --before;
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange);
    throw;
  }
  DataEvent(deDataSetChange);
}

// --- Navigation ---

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  // Clearing sets FCurrentRecord to -1, so the ring refills from wherever InternalFirst put the
  // cursor.
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecords();
  } catch (...) {
    FBOF = true;
    DataEvent(deDataSetChange);
    throw;
  }
  FBOF = true;
  FEOF = FRecordCount == 0;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecords();
  } catch (...) {
    FEOF = true;
    DataEvent(deDataSetChange);
    throw;
  }
  FEOF = true;
  FBOF = FRecordCount == 0;
  // GetPriorRecords leaves the last record in the last filled buffer; with no records the index is
  // 0.
  FActiveRecord = std::max(FRecordCount - 1, 0);
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  DoBeforeScroll();
  // A move toward an end already reached does nothing, but the scroll events still fire.
  if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
    FBOF = false;
    FEOF = false;
    const int oldRecordCount = FRecordCount;
    // How far the buffered records moved within the ring, for the links' windows.
    int scrollBy = 0;
    // If the number of buffered records changed, the controls get a full change. Otherwise they
    // get scrollBy, the number of places the buffered records shifted.
    auto notify = [&] {
      if (FRecordCount != oldRecordCount) {
        DataEvent(deDataSetChange);
      } else {
        DataEvent(deDataSetScroll, &scrollBy);
      }
    };
    try {
      while (distance > 0) {
        if (FActiveRecord < FRecordCount - 1) {
          ++FActiveRecord;
        } else {
          // A full ring drops its first record when reading next, so every buffered record moves
          // one place toward the front.
          const int shift = FRecordCount < FBufferCount ? 0 : 1;
          if (!GetNextRecord()) {
            FEOF = true;
            break;
          }
          scrollBy -= shift;
          FActiveRecord = FRecordCount - 1;
        }
        --distance;
        ++moved;
      }
      while (distance < 0) {
        if (FActiveRecord > 0) {
          --FActiveRecord;
        } else {
          // A full ring drops its last record when reading prior, so every buffered record moves
          // one place toward the back.
          const int shift = FRecordCount < FBufferCount ? 0 : 1;
          if (!GetPriorRecord()) {
            FBOF = true;
            break;
          }
          scrollBy += shift;
          FActiveRecord = 0;
        }
        ++distance;
        --moved;
      }
    } catch (...) {
      // Controls hear of a partial move even when a read fails.
      notify();
      throw;
    }
    notify();
  }
  DoAfterScroll();
  // Signed count of records moved: MoveBy(5) with only 2 records left returns 2 and sets EOF.
  return moved;
}

// --- Defaults of the optional protocol ---

void TDataSet::InternalGotoBookmark(const void* /*bookmark*/) {
  // A descendant without bookmarks, deletion, adding or keys inherits these SNotSupported errors.
  DatabaseError(SNotSupported);
}
void TDataSet::InternalDelete() {
  DatabaseError(SNotSupported);
}
void TDataSet::InternalAddRecord(TRecordBuffer /*buffer*/, bool /*append*/) {
  DatabaseError(SNotSupported);
}
void TDataSet::InternalSetKey(bool /*clearKey*/) {
  DatabaseError(SNotSupported);
}
bool TDataSet::InternalGotoKey(bool /*nearest*/) {
  // DatabaseError throws, so no value is returned.
  DatabaseError(SNotSupported);
}
void TDataSet::InternalHandleException() {
  HandleException();
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* /*field*/, TBlobStreamMode /*mode*/) {
  DatabaseError(SNotSupported);
}

bool TDataSet::GetCurrentRecord(TRecordBuffer /*buffer*/) {
  return false;
}

void TDataSet::DoOnNewRecord() {
  if (OnNewRecord) OnNewRecord(*this);
}

void TDataSet::DoOnCalcFields() {
  if (OnCalcFields) OnCalcFields(*this);
}

// Expands to a DoX method that calls handler X with this dataset when the handler is set.
#define OX_DATASET_EVENT(Name) \
  void TDataSet::Do##Name() {  \
    if (Name) Name(*this);     \
  }
OX_DATASET_EVENT(AfterCancel)
OX_DATASET_EVENT(AfterClose)
OX_DATASET_EVENT(AfterDelete)
OX_DATASET_EVENT(AfterEdit)
OX_DATASET_EVENT(AfterInsert)
OX_DATASET_EVENT(AfterOpen)
OX_DATASET_EVENT(AfterPost)
OX_DATASET_EVENT(AfterRefresh)
OX_DATASET_EVENT(AfterScroll)
OX_DATASET_EVENT(BeforeCancel)
OX_DATASET_EVENT(BeforeClose)
OX_DATASET_EVENT(BeforeDelete)
OX_DATASET_EVENT(BeforeEdit)
OX_DATASET_EVENT(BeforeInsert)
OX_DATASET_EVENT(BeforeOpen)
OX_DATASET_EVENT(BeforePost)
OX_DATASET_EVENT(BeforeRefresh)
OX_DATASET_EVENT(BeforeScroll)
#undef OX_DATASET_EVENT
