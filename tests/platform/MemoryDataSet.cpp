/*
 * Implements the in-memory dataset's side of the TDataSet record protocol. Each row is stored as a
 * byte image of its columns plus a map of blobs. Fill copies a row into a framework record buffer,
 * which also carries the row id and bookmark flag after the calculated-fields area. FCursor holds
 * the position, -1 before the first row and the row count after the last. Records are found again
 * by id, so rows may shift on insert and delete. Filtering runs OnFilterRecord against a private
 * buffer, and written blobs wait in FPendingBlobs until a post stores them.
 */
#include "MemoryDataSet.h"

#include <algorithm>
#include <cstring>

#include "platform/data/BlobFields.h"
#include "platform/data/DbConsts.h"
#include "platform/data/FieldData.h"

namespace {

// Four bytes of row id then one flag byte, as Fill and the bookmark-flag methods place them at
// InfoOffset.
constexpr int InfoSize = 5;  // row id, bookmark flag

}  // namespace

// A write stream whose bytes become the blob of the record being edited when it goes.
class TMemoryDataSet::TBlobWriter : public TMemoryStream {
 public:
  TBlobWriter(TMemoryDataSet& dataSet, TField* field) : FDataSet(dataSet), FField(field) {}
  // The bytes are committed when the stream is destroyed. A throw escaping a destructor would end
  // the program, so failures go to the dataset's exception handler instead.
  ~TBlobWriter() override {
    try {
      const auto& bytes = Bytes();
      FDataSet.CommitBlob(FField, std::string(bytes.begin(), bytes.end()));
    } catch (...) {
      FDataSet.InternalHandleException();
    }
  }

 private:
  TMemoryDataSet& FDataSet;
  TField* FField;
};

TMemoryDataSet::~TMemoryDataSet() {
  Close();
}

void TMemoryDataSet::AddColumn(const std::string& name, TFieldType type, int size, bool required) {
  CheckInactive();
  FColumns.push_back(TColumn{name, type, size, required});
  FOffsets.clear();
  FRecordSize = 0;
  // Offsets are recomputed from scratch, each column taking one null byte plus its data size. For
  // example, data sizes 4 and 8 give offsets 0 and 5 and a record size of 14.
  for (int i = 0; i < static_cast<int>(FColumns.size()); ++i) {
    FOffsets.push_back(FRecordSize);
    FRecordSize += 1 + ColumnSize(i);
  }
}

int TMemoryDataSet::ColumnSize(int column) const {
  const TColumn& c = FColumns[static_cast<size_t>(column)];
  return fielddata::DataSize(c.Type, c.Size);
}

void TMemoryDataSet::AddRow(const std::vector<Variant>& values) {
  // The values go in through a field-less path: native forms written directly.
  TRow row{FNextId++, std::vector<uint8_t>(static_cast<size_t>(FRecordSize), 0), {}};
  // Values beyond the column count are ignored, and missing trailing values stay null.
  for (size_t i = 0; i < values.size() && i < FColumns.size(); ++i) {
    const Variant& v = values[i];
    if (v.IsNull()) continue;
    const int col = static_cast<int>(i);
    uint8_t* data = row.Data.data() + ColumnOffset(col);
    data[0] = 1;
    switch (FColumns[i].Type) {
      case ftString: {
        const std::string text = v.AsString();
        // Text longer than the column is cut to Size bytes with no terminator, which StoredText
        // handles with strnlen.
        std::memcpy(data + 1, text.data(), std::min<size_t>(text.size(), FColumns[i].Size));
        break;
      }
      case ftInteger:
      case ftAutoInc: {
        const auto n = static_cast<int32_t>(v.AsInteger());
        std::memcpy(data + 1, &n, sizeof n);
        break;
      }
      case ftFloat:
      case ftCurrency: {
        const double d = v.AsFloat();
        std::memcpy(data + 1, &d, sizeof d);
        break;
      }
      case ftBoolean: {
        // Booleans are stored as a 16-bit word, all ones for true.
        const uint16_t b = v.AsBoolean() ? 0xFFFF : 0;
        std::memcpy(data + 1, &b, sizeof b);
        break;
      }
      case ftDate:
      case ftTime:
      case ftDateTime:
        fielddata::DateTimeToNative(FColumns[i].Type, v.AsDateTime(), data + 1);
        break;
      case ftMemo:
      case ftBlob:
        // Blob values live in the row's map, though the column's null byte in Data is still set.
        row.Blobs[col] = v.AsString();
        break;
      default:
        break;
    }
  }
  FRows.push_back(std::move(row));
}

// The column is looked up by name first. Only then does at() check the row position, throwing
// std::out_of_range outside the rows.
std::string TMemoryDataSet::StoredText(int row, const std::string& column) const {
  for (size_t c = 0; c < FColumns.size(); ++c) {
    if (FColumns[c].Name != column) continue;
    const TRow& r = FRows.at(static_cast<size_t>(row));
    const auto it = r.Blobs.find(static_cast<int>(c));
    // A blob column reads as "" when the row has no map entry.
    if (IsBlobType(FColumns[c].Type)) return it == r.Blobs.end() ? "" : it->second;
    const uint8_t* data = r.Data.data() + ColumnOffset(static_cast<int>(c));
    if (data[0] == 0) return "";
    switch (FColumns[c].Type) {
      case ftString:
        return std::string(reinterpret_cast<const char*>(data + 1),
                           strnlen(reinterpret_cast<const char*>(data + 1), FColumns[c].Size));
      case ftInteger:
      case ftAutoInc: {
        int32_t n = 0;
        std::memcpy(&n, data + 1, sizeof n);
        return std::to_string(n);
      }
      case ftFloat: {
        double d = 0;
        std::memcpy(&d, data + 1, sizeof d);
        // std::to_string writes six decimals, so 1.5 reads back as "1.500000".
        return std::to_string(d);
      }
      // Other types are not decoded.
      default:
        return "?";
    }
  }
  return "no such column";
}

TRecordBufferPtr TMemoryDataSet::AllocRecordBuffer() {
  // The trailing () zero-fills the buffer: columns, calculated-fields area and the five info
  // bytes.
  return TRecordBufferPtr(new uint8_t[static_cast<size_t>(InfoOffset() + InfoSize)]());
}

void TMemoryDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  for (const TColumn& c : FColumns) FieldDefs().Add(c.Name, c.Type, c.Size, c.Required);
}

void TMemoryDataSet::InternalOpen() {
  InitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // A bookmark is the four-byte row id.
  SetBookmarkSize(sizeof(int32_t));
  // The filter and key buffers match record buffers in size, so Fill and the field accessors treat
  // them alike.
  const size_t size = static_cast<size_t>(InfoOffset() + InfoSize);
  FFilterBuffer.assign(size, 0);
  FKeyBuffer.assign(size, 0);
  FSavedKey.assign(size, 0);
  // -1 puts the cursor before the first row, so the first gmNext scans from row 0.
  FCursor = -1;
  FOpen = true;
}

void TMemoryDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FOpen = false;
  FPendingBlobs.clear();
}

int32_t TMemoryDataSet::IdOf(TRecordBuffer buffer) const {
  int32_t id = 0;
  std::memcpy(&id, buffer + InfoOffset(), sizeof id);
  return id;
}

// Linear search; -1 means the id is not stored, for example after its row was deleted.
int TMemoryDataSet::IndexOfId(int32_t id) const {
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].Id == id) return static_cast<int>(i);
  return -1;
}

// Copies only the column area, leaving calculated fields to the caller, then writes the id and a
// bfCurrent flag.
void TMemoryDataSet::Fill(TRecordBuffer buffer, int row) {
  const TRow& r = FRows[static_cast<size_t>(row)];
  std::memcpy(buffer, r.Data.data(), r.Data.size());
  std::memcpy(buffer + InfoOffset(), &r.Id, sizeof r.Id);
  buffer[InfoOffset() + 4] = bfCurrent;
}

bool TMemoryDataSet::Accepts(int row) {
  if (!Filtered() || !OnFilterRecord()) return true;
  // StateBuffer hands out FFilterBuffer in dsFilter state, so filling it first lets the handler's
  // field reads see this row.
  Fill(FFilterBuffer.data(), row);
  return DoFilterRecord();
}

TGetResult TMemoryDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool /*doCheck*/) {
  ++GetRecordCalls;
  const int count = static_cast<int>(FRows.size());
  switch (mode) {
    case gmNext: {
      // Rejected rows are skipped. On EOF the cursor is clamped to the row count, so a later
      // gmPrior starts from the last row. For example, with 3 rows and the cursor on 2, gmNext
      // reaches 3, stores 3 and returns grEOF.
      int c = std::max(FCursor + 1, 0);
      while (c < count && !Accepts(c)) ++c;
      FCursor = std::min(c, count);
      if (c >= count) return grEOF;
      break;
    }
    case gmPrior: {
      // The minimum with count - 1 keeps the scan in range when rows were deleted under a cursor
      // past the end.
      int c = std::min(FCursor - 1, count - 1);
      while (c >= 0 && !Accepts(c)) --c;
      FCursor = std::max(c, -1);
      if (c < 0) return grBOF;
      break;
    }
    case gmCurrent:
      // The current row must be in range and still pass the filter.
      if (FCursor < 0 || FCursor >= count || !Accepts(FCursor)) return grError;
      break;
  }
  // Reached only on success; calculated fields are computed after the stored columns are copied.
  Fill(buffer, FCursor);
  GetCalcFields(buffer);
  return grOK;
}

void TMemoryDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  const int index = IndexOfId(IdOf(buffer));
  if (index >= 0) FCursor = index;
}

void TMemoryDataSet::InternalGotoBookmark(const void* bookmark) {
  int32_t id = 0;
  std::memcpy(&id, bookmark, sizeof id);
  const int index = IndexOfId(id);
  // A bookmark of a deleted row reports SRecordNotFound through DatabaseError.
  if (index < 0) DatabaseError(dbconsts::SRecordNotFound);
  FCursor = index;
}

void TMemoryDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, buffer + InfoOffset(), sizeof(int32_t));
}

void TMemoryDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(buffer + InfoOffset(), data, sizeof(int32_t));
}

TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[InfoOffset() + 4]);
}

void TMemoryDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[InfoOffset() + 4] = flag;
}

bool TMemoryDataSet::BookmarkValid(const TBookmark& bookmark) {
  // Anything but a four-byte id is invalid.
  if (bookmark.size() != sizeof(int32_t)) return false;
  int32_t id = 0;
  std::memcpy(&id, bookmark.data(), sizeof id);
  return IndexOfId(id) >= 0;
}

int TMemoryDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Bookmarks are ordered by their rows' current positions, not by id. Invalid or deleted
  // bookmarks map to -1, so they compare equal to each other and before every stored row.
  auto position = [this](const TBookmark& bm) {
    if (bm.size() != sizeof(int32_t)) return -1;
    int32_t id = 0;
    std::memcpy(&id, bm.data(), sizeof id);
    return IndexOfId(id);
  };
  const int pa = position(a);
  const int pb = position(b);
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

void TMemoryDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + FRecordSize, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TMemoryDataSet::InternalInitRecord(TRecordBuffer buffer) {
  // Zeroing also clears the id and flag, so every field of a new record starts null.
  std::memset(buffer, 0, static_cast<size_t>(InfoOffset() + InfoSize));
}

void TMemoryDataSet::InternalEdit() {
  ++EditCalls;
  // Blobs left from an earlier edit must not be posted with this one.
  FPendingBlobs.clear();
}

TRecordBuffer TMemoryDataSet::StateBuffer() {
  switch (State()) {
    case dsBrowse:
    case dsEdit:
    case dsInsert:
      return ActiveBuffer();
    case dsCalcFields:
      return CalcBuffer();
    case dsFilter:
      return FFilterBuffer.data();
    case dsSetKey:
      return FKeyBuffer.data();
    // Without a buffer, GetFieldData reports no value and SetFieldData reports SNotEditing.
    default:
      return nullptr;
  }
}

bool TMemoryDataSet::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer record = StateBuffer();
  if (record == nullptr) return false;
  const int size = field->DataSize();
  // Data fields (FieldNo above 0) sit at their column offset, and calculated fields at their
  // Offset past the columns. Both start with the null byte, and a null buffer only asks whether a
  // value is present.
  const uint8_t* data = field->FieldNo() > 0 ? record + ColumnOffset(field->FieldNo() - 1)
                                             : record + FRecordSize + field->Offset();
  if (data[0] == 0) return false;
  if (buffer != nullptr) std::memcpy(buffer, data + 1, static_cast<size_t>(size));
  return true;
}

void TMemoryDataSet::SetFieldData(TField* field, const void* buffer) {
  TRecordBuffer record = StateBuffer();
  if (record == nullptr || State() == dsBrowse) DatabaseError(dbconsts::SNotEditing);
  // Validation runs only for edits and inserts, not while calculated, filter or key values are
  // written.
  if (State() == dsEdit || State() == dsInsert) field->Validate(buffer);
  const int size = field->DataSize();
  uint8_t* data = field->FieldNo() > 0 ? record + ColumnOffset(field->FieldNo() - 1)
                                       : record + FRecordSize + field->Offset();
  // A null buffer marks the field null and zeroes its bytes.
  data[0] = buffer != nullptr ? 1 : 0;
  if (buffer != nullptr) {
    std::memcpy(data + 1, buffer, static_cast<size_t>(size));
  } else {
    std::memset(data + 1, 0, static_cast<size_t>(size));
  }
  // Calculated-field writes send no deFieldChange.
  if (State() != dsCalcFields) DataEvent(deFieldChange, field);
}

std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  const int column = field->FieldNo() - 1;
  // Any mode other than bmRead writes, and the returned stream commits its bytes when destroyed.
  if (mode != bmRead) {
    if (State() != dsEdit && State() != dsInsert) DatabaseError(dbconsts::SNotEditing);
    return std::make_unique<TBlobWriter>(*this, field);
  }
  auto stream = std::make_unique<TMemoryStream>();
  std::string value;
  const auto pending = FPendingBlobs.find(column);
  // While editing, a pending blob wins over the stored one. An inserted record has no stored row,
  // so it reads empty unless a blob is pending.
  if ((State() == dsEdit || State() == dsInsert) && pending != FPendingBlobs.end()) {
    value = pending->second;
  } else if (ActiveBuffer() != nullptr && State() != dsInsert) {
    const int row = IndexOfId(IdOf(ActiveBuffer()));
    if (row >= 0) {
      const auto it = FRows[static_cast<size_t>(row)].Blobs.find(column);
      if (it != FRows[static_cast<size_t>(row)].Blobs.end()) value = it->second;
    }
  }
  stream->WriteString(value);
  stream->SetPosition(0);
  return stream;
}

void TMemoryDataSet::CommitBlob(TField* field, std::string value) {
  // Keyed by column index like the rows' blob maps; a second write to a column replaces the first.
  FPendingBlobs[field->FieldNo() - 1] = std::move(value);
  if (auto* blob = dynamic_cast<TBlobField*>(field)) blob->Modified = true;
  DataEvent(deFieldChange, field);
}

void TMemoryDataSet::StoreNewRow(TRecordBuffer buffer, int position) {
  // Only the column area is kept, and the pending blobs move into the new row.
  TRow row{FNextId++, std::vector<uint8_t>(buffer, buffer + FRecordSize), FPendingBlobs};
  FPendingBlobs.clear();
  FRows.insert(FRows.begin() + position, std::move(row));
  FCursor = position;
}

void TMemoryDataSet::InternalPost() {
  ++PostCalls;
  // Called before anything changes, so a throwing PostFailure leaves the rows as they were.
  if (PostFailure) PostFailure();
  TRecordBuffer buffer = ActiveBuffer();
  if (State() == dsInsert) {
    int position = static_cast<int>(FRows.size());
    // An inserted record whose buffer carries a stored row's id goes before that row; otherwise it
    // is appended.
    if (GetBookmarkFlag(buffer) == bfInserted) {
      const int before = IndexOfId(IdOf(buffer));
      if (before >= 0) position = before;
    }
    StoreNewRow(buffer, position);
    return;
  }
  const int index = IndexOfId(IdOf(buffer));
  if (index < 0) DatabaseError(dbconsts::SRecordNotFound);
  TRow& row = FRows[static_cast<size_t>(index)];
  row.Data.assign(buffer, buffer + FRecordSize);
  // Only blob columns written during the edit are replaced; the others keep their stored value.
  for (auto& [column, value] : FPendingBlobs) row.Blobs[column] = value;
  FPendingBlobs.clear();
  FCursor = index;
}

void TMemoryDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  const int count = static_cast<int>(FRows.size());
  // Appends when asked or when the cursor is outside the rows; otherwise inserts at the cursor.
  StoreNewRow(buffer, append || FCursor < 0 || FCursor >= count ? count : FCursor);
}

void TMemoryDataSet::InternalDelete() {
  const int index = IndexOfId(IdOf(ActiveBuffer()));
  if (index < 0) DatabaseError(dbconsts::SRecordNotFound);
  FRows.erase(FRows.begin() + index);
  // The cursor stays on the index, now the following row, or falls back to the last row. Deleting
  // index 2 of 3 rows leaves it on 1, and deleting the only row leaves -1.
  FCursor = std::min(index, static_cast<int>(FRows.size()) - 1);
}

int TMemoryDataSet::GetRecordCount() {
  CheckActive();
  int count = 0;
  for (int i = 0; i < static_cast<int>(FRows.size()); ++i)
    if (Accepts(i)) ++count;
  return count;
}

int TMemoryDataSet::GetRecNo() {
  if (State() == dsInsert || ActiveBuffer() == nullptr) return -1;
  const int index = IndexOfId(IdOf(ActiveBuffer()));
  int number = 0;
  // Counts accepted rows up to the active one for a 1-based number; an id no longer stored gives
  // 0.
  for (int i = 0; i <= index; ++i)
    if (Accepts(i)) ++number;
  return number;
}

void TMemoryDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  int number = 0;
  for (int i = 0; i < static_cast<int>(FRows.size()); ++i) {
    // A value that no accepted row reaches leaves the position untouched and fires no scroll
    // events.
    if (!Accepts(i) || ++number != value) continue;
    DoBeforeScroll();
    FCursor = i;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return;
  }
}

void TMemoryDataSet::InternalSetKey(bool clearKey) {
  // The saved copy lets InternalCancelKey restore the earlier key.
  FSavedKey = FKeyBuffer;
  if (clearKey) std::fill(FKeyBuffer.begin(), FKeyBuffer.end(), 0);
}

bool TMemoryDataSet::InternalGotoKey(bool nearest) {
  // Compares the first column only, as integers or as texts.
  const int size = ColumnSize(0);
  const uint8_t* key = FKeyBuffer.data();
  for (int i = 0; i < static_cast<int>(FRows.size()); ++i) {
    const uint8_t* value = FRows[static_cast<size_t>(i)].Data.data();
    int c = 0;
    // Comparison starts at byte 1 because the first column's null byte sits at offset 0.
    // Non-string columns compare as 32-bit integers, and null bytes are not checked.
    if (FColumns[0].Type == ftString) {
      c = std::strncmp(reinterpret_cast<const char*>(value + 1),
                       reinterpret_cast<const char*>(key + 1), static_cast<size_t>(size));
    } else {
      int32_t a = 0;
      int32_t b = 0;
      std::memcpy(&a, value + 1, sizeof a);
      std::memcpy(&b, key + 1, sizeof b);
      c = a < b ? -1 : (a > b ? 1 : 0);
    }
    // Rows are scanned in stored order, whether or not they are sorted: the first equal row
    // matches, and with nearest the first greater row also does.
    if (c == 0 || (nearest && c > 0)) {
      FCursor = i;
      return true;
    }
  }
  if (nearest) FCursor = static_cast<int>(FRows.size());
  return false;
}

void TMemoryDataSet::SetFiltered(bool value) {
  TDataSet::SetFiltered(value);
  // Repositions to the first record so the buffered records follow the new filter setting.
  if (Active()) First();
}

void TMemoryDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  TDataSet::SetOnFilterRecord(std::move(handler));
  // Repositions only when the new handler takes effect, that is, while filtering is on.
  if (Active() && Filtered()) First();
}
