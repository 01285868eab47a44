/*
 * Stores the rows of result sets and gives access to them. TResultSet lays out the columns, with
 * AddField assigning each slot's offset. It reads and writes the current row's slots through
 * ActiveRow and RowChanged, and handles source bookmarks, deletion and sorting by permutation.
 * TMemResultSet keeps every row as a separate zeroed heap block, changed in place. TFileResultSet
 * keeps each row's position in a mapped temporary file and caches one row in FBuffer, writing
 * every change back at once. FRecNo is 1-based; values outside 1..RecordCount, such as -1, mean
 * there is no current row.
 */
#include "engine/sql/ResultSet.h"

#include <algorithm>
#include <cstring>

#include "engine/sql/MiraError.h"
#include "engine/sql/SortList.h"
#include "engine/storage/LittleEndian.h"
#include "platform/Exception.h"
#include "platform/File.h"
#include "platform/TempFile.h"

namespace {

// Picks the column class for the stored type; a value outside the four types raises EMiraError
// with its number.
std::unique_ptr<TmrField> MakeField(TmrFields* fields, int32_t fieldNo, TExprType type) {
  switch (type) {
    case ttString:
      return std::make_unique<TmrStringField>(fields, fieldNo);
    case ttFloat:
      return std::make_unique<TmrFloatField>(fields, fieldNo);
    case ttInteger:
      return std::make_unique<TmrIntegerField>(fields, fieldNo);
    case ttBoolean:
      return std::make_unique<TmrBooleanField>(fields, fieldNo);
  }
  throw EMiraError("Unknown result field type " + std::to_string(static_cast<int>(type)));
}

// The date and time casts, like MONEY, are stored as doubles; castType 0 or any other code keeps
// the expression's type.
TExprType CastResultType(uint16_t castType, TExprType type) {
  switch (castType) {
    case kCastChar:
      return ttString;
    case kCastInteger:
      return ttInteger;
    case kCastBoolean:
      return ttBoolean;
    case kCastDate:
    case kCastTime:
    case kCastDateTime:
    case kCastFloat:
    case kCastMoney:
      return ttFloat;
    default:
      return type;
  }
}

}  // namespace

TResultSet::TResultSet() : FFields(std::make_unique<TmrFields>(this)) {}

TResultSet::~TResultSet() = default;

void TResultSet::SetRecNo(int32_t value) {
  if (value == FRecNo) return;
  // The equality test comes first, so setting the current value succeeds even when it is out of
  // range, for instance -1 on an empty set.
  if (value < 1 || value > RecordCount()) throw EMiraError("Recno out of range");
  FRecNo = value;
}

TmrField* TResultSet::AddField(const std::string& fieldName, const std::string& columnExpr,
                               bool useDisplayLabel, uint16_t castLen, uint16_t castType,
                               bool isPlainField, TResultSourceField* sourceField,
                               uint16_t dataSize, TExprType dataType) {
  // Existing rows have the old layout, so a wider record would put the new slot past the end of
  // each row.
  if (RecordCount() > 0) throw EMiraError("Cannot add a field to a result set that holds rows");
  const TExprType type = CastResultType(castType, dataType);
  uint16_t size = 0;
  switch (type) {
    case ttString:
      size = dataSize;
      // CAST(x AS CHAR(10)) of an integer arrives with dataSize 0 and castLen 10, so size becomes
      // 10; a string of dataSize 20 keeps 20 even under a CHAR cast.
      if (size == 0 && castType == kCastChar) size = castLen;
      break;
    case ttFloat:
      size = kFloatValueSize;
      break;
    case ttInteger:
      size = kIntegerValueSize;
      break;
    case ttBoolean:
      size = kBooleanValueSize;
      break;
  }
  // FieldNo is the 1-based position at the time of adding, Count() + 1.
  TmrField* f = FFields->Add(MakeField(FFields.get(), FFields->Count() + 1, type));
  f->FieldName = fieldName;
  f->ColumnExpr = columnExpr;
  f->UseDisplayLabel = useDisplayLabel;
  f->CastLen = castLen;
  f->CastType = castType;
  f->IsPlainField = isPlainField;
  f->SourceField = sourceField;
  f->DataSize = size;
  f->DataType = type;
  f->Offset = FRecordSize;
  // A slot is the 2 indicator bytes plus the value, plus one pad byte for an odd string size:
  // after the 4-byte header, a CHAR(5) column at offset 4 takes 2+5+1 = 8, and an integer at
  // offset 12 takes 6, giving RecordSize 18.
  FRecordSize += kNullIndicatorSize + size + (type == ttString && size % 2 != 0 ? 1 : 0);
  return f;
}

void TResultSet::CheckSlot(const TmrField& field) const {
  VOR_ASSERT(field.ResultSet() == this &&
                 field.Offset + kNullIndicatorSize + field.DataSize <= FRecordSize,
             "field of this result set", "mrResultSet");
}

bool TResultSet::ReadValue(const TmrField& field, uint8_t* dest) {
  CheckSlot(field);
  const uint8_t* row = ActiveRow();
  // A missing row and a null indicator both return false, and dest is left untouched in either
  // case.
  if (row == nullptr || le::GetU16(row + field.Offset) == kNullIndicatorNull) return false;
  std::memcpy(dest, row + field.Offset + kNullIndicatorSize, field.DataSize);
  return true;
}

void TResultSet::WriteValue(const TmrField& field, const uint8_t* src) {
  CheckSlot(field);
  uint8_t* row = ActiveRow();
  // With no current row the call does nothing and raises nothing; the indicator and value are
  // stored together and then reported as one range starting at the indicator.
  if (row == nullptr || src == nullptr) return;
  le::PutU16(row + field.Offset, kNullIndicatorPresent);
  std::memcpy(row + field.Offset + kNullIndicatorSize, src, field.DataSize);
  RowChanged(field.Offset, kNullIndicatorSize + field.DataSize);
}

bool TResultSet::IsNull(const TmrField& field) {
  CheckSlot(field);
  const uint8_t* row = ActiveRow();
  return row != nullptr && le::GetU16(row + field.Offset) == kNullIndicatorNull;
}

void TResultSet::SortByList(TmrSortList& sortList) {
  // The loop walks the sort list in order, collecting each named row's 0-based index and rejecting
  // repeats through seen: with 3 rows and a list naming 2, 3, 1, order becomes {1, 2, 0}, so the
  // old second row comes first.
  const int32_t count = RecordCount();
  bool valid = sortList.Count() == count;
  std::vector<int32_t> order;
  std::vector<char> seen(count, 0);
  for (int32_t p = 1; valid && p <= count; ++p) {
    sortList.SetRecNo(p);
    const int32_t r = sortList.GetSourceRecNo();
    valid = r >= 1 && r <= count && !seen[r - 1];
    if (valid) {
      seen[r - 1] = 1;
      order.push_back(r - 1);
    }
  }
  // A row named twice would be freed twice, a row never named would be lost.
  if (!valid) throw EMiraError("Sort list does not name every row once");
  // Only the order is rearranged: memory rows move their pointers, file rows move their positions,
  // and no row bytes are copied.
  ApplyOrder(order);
}

void TResultSet::Delete() {
  if (!HasCurrentRow()) return;
  // The bookmark is freed while the row still holds it, since nothing would reference it once the
  // row is gone.
  ReleaseSourceBookmark();
  RemoveRow(FRecNo - 1);
  // The same FRecNo now names the following row; after the last row goes it drops to the new last
  // row, or to 0 when the set becomes empty.
  if (FRecNo > RecordCount()) FRecNo = RecordCount();
}

void TResultSet::SetSourceRecNo(int32_t value) {
  if (!HasCurrentRow()) return;
  // The old bookmark is freed and the header zeroed before the new value is written, and the
  // write-back covers only the 4-byte header.
  ReleaseSourceBookmark();
  le::PutU32(ActiveRow(), static_cast<uint32_t>(value));
  RowChanged(0, kResultRowHeaderSize);
}

int32_t TResultSet::GetSourceRecNo() {
  const uint8_t* row = ActiveRow();
  // No current row gives 0, the same value as a row with no source reference.
  return row == nullptr ? 0 : static_cast<int32_t>(le::GetU32(row));
}

void TResultSet::ReleaseSourceBookmark() {
  uint8_t* row = ActiveRow();
  if (row == nullptr) return;
  const int32_t bookmark = static_cast<int32_t>(le::GetU32(row));
  // Only a positive header is a bookmark to free, but the header is zeroed in every case, the -2
  // DISTINCT mark included.
  if (bookmark > 0 && SourceDataSet != nullptr) SourceDataSet->FreeBookmark(bookmark);
  le::PutU32(row, 0);
  RowChanged(0, kResultRowHeaderSize);
}

void TResultSet::ReleaseAllBookmarks() {
  if (SourceDataSet == nullptr) return;
  for (int32_t i = 0; i < RecordCount(); ++i) {
    // Each header is read through RowBytes, so the current row and the row buffer are not
    // disturbed; the headers are not zeroed, because the callers discard the rows next.
    const int32_t bookmark = static_cast<int32_t>(le::GetU32(RowBytes(i)));
    if (bookmark > 0) SourceDataSet->FreeBookmark(bookmark);
  }
}

void TResultSet::RemoveAllFields() {
  FFields->Clear();
  // The record size goes back to the bare header only when no rows exist; otherwise the rows keep
  // their old width.
  if (RecordCount() == 0) FRecordSize = kResultRowHeaderSize;
}

// Rows in memory.
TMemResultSet::~TMemResultSet() {
  try {
    // A destructor is implicitly noexcept, so an exception from FreeBookmark escaping here would
    // terminate the program.
    TMemResultSet::ClearRows();
  } catch (...) {
    // The rows go with the set even when a bookmark cannot be freed.
  }
}

uint8_t* TMemResultSet::ActiveRow() {
  // FRecNo is 1-based, so row n lives at FRows[n-1]; the block is changed in place and needs no
  // write-back.
  return HasCurrentRow() ? FRows[FRecNo - 1].get() : nullptr;
}

void TMemResultSet::ClearRows() {
  ReleaseAllBookmarks();
  FRows.clear();
  // Setting FRecNo to -1 leaves no current row, while the columns and the record size stay.
  FRecNo = -1;
}

void TMemResultSet::Insert() {
  // make_unique of an array value-initializes it, which gives the all-zero row: no bookmark, and
  // every indicator null.
  FRows.push_back(std::make_unique<uint8_t[]>(RecordSize()));  // zero-filled
  FRecNo = RecordCount();
}

void TMemResultSet::Clear() {
  ClearRows();
  RemoveAllFields();
}

void TMemResultSet::RemoveRow(int32_t index) {
  // Only the row block is released; Delete has already freed its bookmark.
  FRows.erase(FRows.begin() + index);
}

void TMemResultSet::ApplyOrder(const std::vector<int32_t>& order) {
  std::vector<std::unique_ptr<uint8_t[]>> rows;
  rows.reserve(order.size());
  // SortByList has checked that order names every index exactly once, so each old pointer is moved
  // once and no row is left empty.
  for (int32_t i : order) rows.push_back(std::move(FRows[i]));
  FRows = std::move(rows);
}

// Rows in a mapped file.
TFileResultSet::TFileResultSet(int64_t mapFileSize)
    : FFileName(platform::CreateTempFileName("~mr")) {
  // An empty name means no temporary file name could be made, and it is reported with
  // TMemMapFile's message.
  if (FFileName.empty()) throw EMiraError("Failed to open or create file");
  try {
    FFile = std::make_unique<TMemMapFile>(FFileName, true, mapFileSize, TMemMapFile::CreateNew);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the new file is deleted here
    // before the exception is rethrown.
    platform::DeleteFile(FFileName);
    throw;
  }
}

TFileResultSet::~TFileResultSet() {
  try {
    // Clear frees the bookmarks before it closes the file; if freeing throws, the catch still
    // closes and deletes the file.
    TFileResultSet::Clear();
  } catch (...) {
    // A bookmark that cannot be freed must not stop the file from going away.
    CloseFile();
  }
}

void TFileResultSet::CloseFile() {
  if (!FFile) return;
  // Resetting FFile ends the mapping before DeleteFile removes the file, and leaves FFile null,
  // which Insert and ClearRows test.
  FFile.reset();
  platform::DeleteFile(FFileName);
}

const uint8_t* TFileResultSet::RowBytes(int32_t index) {
  // Reads straight from the mapping, bypassing FBuffer; the pointer holds only until the next
  // Write, since Memory() may move.
  return FFile->Memory() + FPositions[index];
}

uint8_t* TFileResultSet::ActiveRow() {
  if (!HasCurrentRow()) return nullptr;
  // A row is copied into FBuffer only when a different row becomes current: with FLoaded 2, RecNo
  // 3 needs no read, while RecNo 4 loads from FPositions[3].
  if (FLoaded != FRecNo - 1) {
    FBuffer.resize(RecordSize());
    FFile->Seek(FPositions[FRecNo - 1]);
    FFile->Read(FBuffer.data(), RecordSize());
    FLoaded = FRecNo - 1;
  }
  return FBuffer.data();
}

void TFileResultSet::RowChanged(int32_t offset, int32_t length) {
  // The callers have just called ActiveRow, so FLoaded is the current row; the changed bytes go to
  // the same offset in the file, keeping buffer and file equal.
  FFile->Seek(FPositions[FLoaded] + offset);
  FFile->Write(FBuffer.data() + offset, length);
}

void TFileResultSet::ClearRows() {
  // After Clear the file is gone, so bookmarks are freed only while it exists; the positions and
  // the cached row are dropped, but HighWater and the file space stay.
  if (FFile) ReleaseAllBookmarks();
  FPositions.clear();
  FLoaded = -1;
  FRecNo = -1;
}

void TFileResultSet::Insert() {
  if (!FFile) throw EMiraError("The result set has been cleared and takes no more rows");
  const std::vector<uint8_t> zeros(RecordSize(), 0);
  // Each new row is placed after the furthest byte ever written, so the space of removed rows is
  // not reused; Write grows the file when it needs to.
  const int64_t position = FFile->HighWater;
  FFile->Seek(position);
  FFile->Write(zeros.data(), RecordSize());
  FPositions.push_back(position);
  // FLoaded is never the new index here, so the first ActiveRow loads the new zero row from the
  // file.
  FRecNo = RecordCount();
}

void TFileResultSet::Clear() {
  ClearRows();
  // ClearRows reads the bookmarks from the file, so the file can be closed only after it.
  CloseFile();
  RemoveAllFields();
}

void TFileResultSet::RemoveRow(int32_t index) {
  FPositions.erase(FPositions.begin() + index);
  // Indexes after the removed one shift down, so the cached row is forgotten instead of naming a
  // different row.
  FLoaded = -1;
}

void TFileResultSet::ApplyOrder(const std::vector<int32_t>& order) {
  std::vector<int64_t> positions;
  positions.reserve(order.size());
  // Only the 8-byte positions are permuted; the row bytes stay where they are in the file.
  for (int32_t i : order) positions.push_back(FPositions[i]);
  FPositions = std::move(positions);
  FLoaded = -1;
}
