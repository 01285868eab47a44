// TVorDataSet: field values in record buffers, blob values, the trailer, bookmarks and the
// framework's field and index definitions.
#include <cstring>
#include <limits>
#include <vector>

#include "engine/dataset/VorDataSet.h"
#include "engine/dataset/VorDataSetAccess.h"
#include "engine/storage/LittleEndian.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/FieldValue.h"
#include "engine/tables/RecordLayout.h"
#include "platform/Exception.h"

namespace {

constexpr const char* Unit = "vorDataUnit";

// Copies the eight bytes out with memcpy, so a double at any offset inside a record buffer is read
// without alignment or aliasing trouble; the bytes are taken in host order, unlike the le::
// helpers used for the integers.
double GetDouble(const uint8_t* p) {
  double value = 0;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

// ---- trailer, bookmarks, identity ----

void TVorDataSet::SetRecordTrailer(uint8_t* buffer, int32_t recNo, uint32_t address) const {
  // The trailer starts right after the table record's own bytes, so every buffer passed here must
  // hold TableRecordSize() plus the trailer; address, record number and key state are each stored
  // as four little-endian bytes.
  uint8_t* trailer = buffer + TableRecordSize();
  le::PutU32(trailer + dsbuf::TrailerAddressOffset, address);
  le::PutU32(trailer + dsbuf::TrailerRecNoOffset, static_cast<uint32_t>(recNo));
  // A buffer that names a stored record is no search key.
  le::PutU32(trailer + dsbuf::TrailerKeyStateOffset, dsbuf::KeyStateNormal);
}

// The record number is stored as an unsigned value; casting back restores any negative number
// written by SetRecordTrailer.
int32_t TVorDataSet::GetTrailerRecNo(const uint8_t* buffer) const {
  return static_cast<int32_t>(le::GetU32(buffer + TableRecordSize() + dsbuf::TrailerRecNoOffset));
}

uint32_t TVorDataSet::GetTrailerAddress(const uint8_t* buffer) const {
  return le::GetU32(buffer + TableRecordSize() + dsbuf::TrailerAddressOffset);
}

int32_t TVorDataSet::GetTrailerKeyState(const uint8_t* buffer) const {
  return static_cast<int32_t>(
      le::GetU32(buffer + TableRecordSize() + dsbuf::TrailerKeyStateOffset));
}

void TVorDataSet::SetTrailerKeyState(uint8_t* buffer, int32_t state) const {
  le::PutU32(buffer + TableRecordSize() + dsbuf::TrailerKeyStateOffset,
             static_cast<uint32_t>(state));
}

// A bookmark is eight bytes: the record address from the trailer, then the record ID from the
// record itself, so a slot later reused by another record can be told apart from the one
// bookmarked.
void TVorDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  auto* bookmark = static_cast<uint8_t*>(data);
  le::PutU32(bookmark, GetTrailerAddress(buffer));
  le::PutU32(bookmark + 4, le::GetU32(buffer + record::RecordIDOffset));
}

// Only the address and the record ID are written; the trailer's record number and key state keep
// whatever the buffer held.
void TVorDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  const auto* bookmark = static_cast<const uint8_t*>(data);
  le::PutU32(buffer + TableRecordSize() + dsbuf::TrailerAddressOffset, le::GetU32(bookmark));
  le::PutU32(buffer + record::RecordIDOffset, le::GetU32(bookmark + 4));
}

bool TVorDataSet::BookmarkValid(const TBookmark& bookmark) {
  // A closed dataset or a bookmark shorter than BookmarkSize is rejected before anything is read.
  if (!FOpened || bookmark.size() < static_cast<size_t>(dsbuf::BookmarkSize)) return false;
  try {
    const uint32_t address = le::GetU32(bookmark.data());
    TAccessScope scope(*this, false);
    std::vector<uint8_t> scratch(static_cast<size_t>(FRecBufSize), 0);
    // The address is read into a zeroed scratch buffer; the bookmark holds only if a record is
    // present there and its ID equals the bookmark's second four bytes.
    const bool stored = ReadIfPresent(address, scratch.data());
    scope.End();
    return stored &&
           le::GetU32(scratch.data() + record::RecordIDOffset) == le::GetU32(bookmark.data() + 4);
  } catch (...) {
    return false;
  }
}

// A buffer holds a stored record only when the live marker is set and the signature equals this
// table's FRecordSignature.
bool TVorDataSet::IsStoredRecord(const uint8_t* buffer) const {
  return buffer[record::LiveMarkerOffset] == record::LiveMarker &&
         le::GetU32(buffer + record::SignatureOffset) == FRecordSignature;
}

// With both flags false the result is always true; checkIdentity demands both live markers, a's
// signature and equal record IDs, and compareVersion then demands equal update counts.
bool TVorDataSet::SameRecord(const uint8_t* a, const uint8_t* b, bool compareVersion,
                             bool checkIdentity) const {
  if (checkIdentity) {
    if (a[record::LiveMarkerOffset] != record::LiveMarker ||
        b[record::LiveMarkerOffset] != record::LiveMarker ||
        le::GetU32(a + record::SignatureOffset) != FRecordSignature ||
        le::GetU32(a + record::RecordIDOffset) != le::GetU32(b + record::RecordIDOffset)) {
      return false;
    }
  }
  return !compareVersion ||
         le::GetU32(a + record::UpdateCountOffset) == le::GetU32(b + record::UpdateCountOffset);
}

// ---- field values ----

int32_t TVorDataSet::InternalGetFieldLength(int field, const uint8_t* buffer) {
  return TFieldValue::StoredLength(FieldItem(field, "TVorDataSet.InternalGetFieldLength"),
                                   RecordSpan(buffer));
}

void TVorDataSet::DataSetGetFieldDataFromRecBuf(int field, bool& isNull, void* destination,
                                                const uint8_t* buffer) {
  constexpr const char* Context = "TVorDataSet.DataSetGetFieldDataFromRecBuf";
  const TInternalFieldItem& item = FieldItem(field, Context);
  // Blob values are read through the stream overload; this one copies fixed-size data only.
  if (item.IsBlob()) {
    RaiseDatabaseError(
        8581, Context,
        "Unable to use this method to access blob fields. Field : " + std::to_string(field));
  }
  const std::span<const uint8_t> image = RecordSpan(buffer);
  isNull = TFieldValue::IsNull(item, image);
  // A null destination only reports whether the field is null; otherwise FieldSize() bytes are
  // copied, so the destination must hold at least that many.
  if (destination == nullptr || isNull) return;
  TFieldValue::Get(item, image,
                   {static_cast<uint8_t*>(destination), static_cast<size_t>(item.FieldSize())});
}

void TVorDataSet::DataSetGetFieldDataFromRecBuf(int field, bool& isNull, TStream& stream,
                                                const uint8_t* buffer) {
  constexpr const char* Context = "TVorDataSet.DataSetGetFieldDataFromRecBuf";
  const TInternalFieldItem& item = FieldItem(field, Context);
  if (!item.IsBlob()) {
    RaiseDatabaseError(
        8581, Context,
        "Unable to use this method to access non-blob fields. Field : " + std::to_string(field));
  }
  // The blob slot is looked up by the field's index in the blob manager; a field without one is an
  // error.
  TBlob* blob = FRecordMgr->BlobMgr().FindBlob(item.FieldIndex());
  if (blob == nullptr) {
    RaiseDatabaseError(8581, Context, "Blob field can not be found " + std::to_string(field));
  }
  // A pending value belongs to one record; every other buffer shows what is stored.
  if (blob->State == bsChanged && GetTrailerAddress(buffer) == FBlobOwner) {
    isNull = blob->Stream.empty();
    if (!isNull) stream.WriteBuffer(blob->Stream.data(), static_cast<int64_t>(blob->Stream.size()));
    return;
  }
  const std::span<const uint8_t> image = RecordSpan(buffer);
  isNull = TFieldValue::IsNull(item, image);
  if (isNull) return;
  // A reference with zero length counts as null even when the field's null flag says it has a
  // value.
  const TBlobRef ref = TFieldValue::BlobRef(item, image);
  if (ref.Length == 0) {
    isNull = true;
    return;
  }
  // A length without an address comes from a damaged record: the blob reader refuses it
  // with 8963 like any other damage.
  std::vector<uint8_t> value;
  // The stored bytes are read inside an access scope, which is ended before they are written to
  // the caller's stream.
  TAccessScope scope(*this, false);
  FBlobInterface->ReadBlob(ref.Address, ref.Length, value);
  scope.End();
  stream.WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
}

Variant TVorDataSet::DataSetGetFieldDataFromRecBufAsVariant(const uint8_t* buffer, int field) {
  constexpr const char* Context = "TVorDataSet.DataSetGetFieldDataFromRecBufAsVariant";
  const TInternalFieldItem& item = FieldItem(field, Context);
  const std::span<const uint8_t> image = RecordSpan(buffer);
  // Blob fields have no variant form and are refused with 10000 and the type's name.
  if (item.IsBlob()) RaiseDatabaseError(10000, Context, FieldTypeName(item.DataType()));
  if (TFieldValue::IsNull(item, image)) return Variant::Null();
  const uint8_t* data = buffer + item.DataOffset();
  switch (item.DataType()) {
    case ftString:
      // A string's variant takes the stored length, not the field size, so the bytes after the
      // value are not part of it.
      return Variant(std::string(reinterpret_cast<const char*>(data),
                                 static_cast<size_t>(TFieldValue::StoredLength(item, image))));
    case ftSmallint:
      // Smallint is sign-extended through int16_t; ftWord below is zero-extended, so the same
      // bytes 0xFFFF give -1 and 65535.
      return Variant(static_cast<int>(static_cast<int16_t>(le::GetU16(data))));
    case ftWord:
      return Variant(static_cast<int>(le::GetU16(data)));
    case ftInteger:
    case ftAutoInc:
      return Variant(static_cast<int>(static_cast<int32_t>(le::GetU32(data))));
    case ftBoolean:
      return Variant(data[0] != 0);
    case ftFloat:
    case ftCurrency:
      // Float and currency share the double layout; the three date types hold the same double and
      // become a date-time variant.
      return Variant(GetDouble(data));
    case ftDate:
    case ftTime:
    case ftDateTime:
      return Variant::FromDateTime(GetDouble(data));
    default:
      RaiseDatabaseError(10000, Context, FieldTypeName(item.DataType()));
  }
}

void TVorDataSet::DataSetSetFieldData(int field, int32_t length, const void* data, bool isNull) {
  constexpr const char* Context = "TVorDataSet.DataSetSetFieldData";
  CheckDataSetOpen();
  const TInternalFieldItem& item = FieldItem(field, Context);
  // Inserting needs the insert privilege and every other state the update privilege.
  CheckPrivilegePresent(item.Privileges(),
                        State() == dsInsert ? privilege::InsertData : privilege::UpdateData);
  if (item.IsBlob()) {
    RaiseDatabaseError(8581, Context, "Unable to use this method to access blob fields");
  }
  // The value goes into FRecBuf, the dataset's own record buffer, and FRecordState becomes 2,
  // whereas FilterStep sets 1 after reading a record.
  DataSetSetFieldDataToRecBuf(field, length, FRecBuf.data(), data, isNull);
  FRecordState = 2;
}

void TVorDataSet::DataSetSetFieldDataToRecBuf(int field, int32_t length, uint8_t* buffer,
                                              const void* data, bool isNull) {
  constexpr const char* Context = "TVorDataSet.DataSetSetFieldDataToRecBuf";
  const TInternalFieldItem& item = FieldItem(field, Context);
  if (item.IsBlob()) {
    RaiseDatabaseError(8581, Context, "Unable to use this method to access blob fields");
  }
  const std::span<uint8_t> image = RecordSpanMutable(buffer);
  if (isNull) {
    // Setting null only changes the null marker, so length and data are ignored and data may be
    // null.
    TFieldValue::SetNull(item, image);
    return;
  }
  // A negative length means the whole field; it is only allowed for fields with no size marker,
  // whose value always fills FieldSize() bytes.
  if (length < 0) {
    VOR_ASSERT(item.SizeMarkerOffset() == 0, "Invalid data length in set field", Unit);
    length = item.FieldSize();
  }
  // The limit is DisplaySize(), not FieldSize(): a 25-byte text for a field of display size 20 is
  // refused here before anything is written.
  if (length > item.DisplaySize()) {
    RaiseDatabaseError(8581, Context, "Field data length is out of range");
  }
  TFieldValue::Set(item, image, {static_cast<const uint8_t*>(data), static_cast<size_t>(length)});
}

void TVorDataSet::DataSetSetFieldDataToRecBufAsVariant(uint8_t* buffer, int field,
                                                       const Variant& value) {
  constexpr const char* Context = "TVorDataSet.DataSetSetFieldDataToRecBufAsVariant";
  const TInternalFieldItem& item = FieldItem(field, Context);
  // A null variant takes the null path with no data at all.
  if (value.IsNull()) {
    DataSetSetFieldDataToRecBuf(field, 0, buffer, nullptr, true);
    return;
  }
  // Checks the variant's integer against the column's range first: 40000 for a smallint raises
  // 8581 instead of being stored as -25536.
  const auto integer = [&](int64_t low, int64_t high) {
    const int64_t v = value.AsInteger();
    // A value that does not fit would be stored as another number.
    if (v < low || v > high) {
      RaiseDatabaseError(
          8581, Context,
          "Value " + std::to_string(v) + " is out of range for field " + item.FieldName());
    }
    return v;
  };
  // Eight zeroed bytes take the widest value built below, a double, before the common write at the
  // end.
  uint8_t bytes[8] = {};
  switch (item.DataType()) {
    case ftString: {
      const std::string text = value.AsString();
      // Strings go with their own length, so the DisplaySize limit applies to the text as given.
      DataSetSetFieldDataToRecBuf(field, static_cast<int32_t>(text.size()), buffer, text.data(),
                                  false);
      return;
    }
    case ftSmallint:
      le::PutU16(bytes, static_cast<uint16_t>(integer(std::numeric_limits<int16_t>::min(),
                                                      std::numeric_limits<int16_t>::max())));
      break;
    case ftWord:
      le::PutU16(bytes, static_cast<uint16_t>(integer(0, std::numeric_limits<uint16_t>::max())));
      break;
    case ftInteger:
    case ftAutoInc:
      le::PutU32(bytes, static_cast<uint32_t>(integer(std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max())));
      break;
    case ftBoolean:
      // Booleans are stored as a single byte, 1 or 0.
      bytes[0] = value.AsBoolean() ? 1 : 0;
      break;
    case ftFloat:
    case ftCurrency: {
      const double v = value.AsFloat();
      std::memcpy(bytes, &v, sizeof v);
      break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      const double v = value.AsDateTime();
      std::memcpy(bytes, &v, sizeof v);
      break;
    }
    default:
      RaiseDatabaseError(10000, Context, FieldTypeName(item.DataType()));
  }
  // Every fixed-size type is written with FieldSize() as its length, which must also pass the
  // DisplaySize check.
  DataSetSetFieldDataToRecBuf(field, item.FieldSize(), buffer, bytes, false);
}

void TVorDataSet::DataSetSetFieldStreamFromRecBuf(uint8_t* buffer, int field, TStream& stream,
                                                  bool clear) {
  constexpr const char* Context = "TVorDataSet.DataSetSetFieldStreamFromRecBuf";
  CheckDataSetOpen();
  const TInternalFieldItem& item = FieldItem(field, Context);
  CheckFieldWritePrivilege(field);
  TBlob* blob = item.IsBlob() ? FRecordMgr->BlobMgr().FindBlob(item.FieldIndex()) : nullptr;
  // A non-blob field and a blob field without a slot are both refused with 10753.
  if (blob == nullptr) RaiseDatabaseError(10753, Context, item.FieldName());
  const uint32_t owner = GetTrailerAddress(buffer);
  // The pending values belong to one record: a buffer of another record first calls ResetBlobs
  // with that record's address as the new owner.
  if (owner != FBlobOwner) ResetBlobs(owner);
  const int64_t size = stream.Size();
  // A non-empty stream is read whole from position 0 and becomes the pending value; the caller's
  // stream position is left at its end.
  if (!clear && size > 0) {
    std::vector<uint8_t> value(static_cast<size_t>(size));
    stream.SetPosition(0);
    stream.ReadBuffer(value.data(), size);
    blob->Stream = std::move(value);
    blob->State = bsChanged;
    return;
  }
  const std::span<const uint8_t> image = RecordSpan(buffer);
  const bool hadValue =
      !TFieldValue::IsNull(item, image) && TFieldValue::BlobRef(item, image).Length != 0;
  // Clearing marks a pending empty value only if there is something to remove, a stored value or
  // an earlier pending one, so clearing an empty blob changes nothing.
  if (hadValue || blob->State == bsChanged) {
    blob->Stream.clear();
    blob->State = bsChanged;
  }
}

// Each pending blob is written against the references in FRecBuf; with deleting set every blob
// becomes pending and empty, so all its stored values are freed.
void TVorDataSet::WriteBlobsToInterface(bool deleting) {
  constexpr const char* Context = "TVorDataSet.WriteBlobsToInterface";
  TBlobMgr& blobs = FRecordMgr->BlobMgr();
  const std::span<uint8_t> image = RecordSpanMutable(FRecBuf.data());
  TInternalFields& fields = FRecordMgr->Fields();
  for (int i = 0; i < blobs.Count(); ++i) {
    TBlob& blob = blobs.Items(i);
    if (deleting) {
      blob.Stream.clear();
      blob.State = bsChanged;
    }
    if (blob.State != bsChanged) continue;
    const TInternalFieldItem* item = nullptr;
    // The blob's field is found by a linear search over the fields for a blob field with the same
    // field index.
    for (int f = 0; f < fields.Count() && item == nullptr; ++f) {
      if (fields.Items(f).FieldIndex() == blob.FieldIndex && fields.Items(f).IsBlob()) {
        item = &fields.Items(f);
      }
    }
    if (item == nullptr) RaiseDatabaseError(8581, Context, "Blob field not found");
    TBlobRef ref;
    // A null field starts from a default-constructed reference, which the checks below treat as
    // having no stored value.
    if (!TFieldValue::IsNull(*item, image)) ref = TFieldValue::BlobRef(*item, image);
    const auto size = static_cast<uint32_t>(blob.Stream.size());
    // Four cases: stored and new content updates in place, where UpdateBlob may return another
    // address; stored and empty frees it; new content alone writes a new blob; nothing on either
    // side leaves an empty reference.
    if (ref.Address != 0 && ref.Length != 0) {
      if (size > 0) {
        ref.Address = FBlobInterface->UpdateBlob(ref.Address, ref.Length, blob.Stream);
        ref.Length = size;
      } else {
        FBlobInterface->FreeBlob(ref.Address, ref.Length);
        ref = TBlobRef{};
      }
    } else if (size > 0) {
      ref.Address = FBlobInterface->WriteNewBlob(blob.Stream);
      ref.Length = size;
    } else {
      ref = TBlobRef{};
    }
    // The new reference goes back into FRecBuf's image; the blob's state is not changed here.
    TFieldValue::SetBlobRef(*item, image, ref);
  }
}

// ---- definitions for the framework ----

void TVorDataSet::GetFieldDefFromField(int field, TFieldDefs& defs) {
  const TInternalFieldItem& item = FieldItem(field, "TVorDataSet.GetFieldDefFromField");
  // A string's data area keeps one byte beyond its longest value.
  const int size = item.IsVariable() && item.DataType() == ftString ? item.DisplaySize() : 0;
  defs.Add(item.FieldName(), item.DataType(), size, item.Required());
}

void TVorDataSet::GetIndexDefFromIndex(int position, TIndexDefs& defs) {
  // Both the position and the index being visible are asserted before the definition is built.
  VOR_ASSERT(position >= 0 && position < FIndexMgr->Count(), "Index item not found", Unit);
  const TIndexItem& index = FIndexMgr->Items(position);
  VOR_ASSERT(!index.Hidden, "Attempting to access a hidden index", Unit);
  std::string fields, caseInsensitive, descending;
  // Builds semicolon-separated lists: an index on (Name, City) with City descending gives fields
  // "Name;City" and descending "City".
  const auto append = [](std::string& list, const std::string& name) {
    if (!list.empty()) list += ';';
    list += name;
  };
  for (int i = 0; i < index.KeyFields.Count(); ++i) {
    const TKeyFieldItem& key = index.KeyFields.Items(i);
    // A hidden key field appears in none of the three lists.
    if (key.Hidden) continue;
    append(fields, key.FieldName);
    if (key.CaseInsensitive) append(caseInsensitive, key.FieldName);
    if (key.Descending) append(descending, key.FieldName);
  }
  TIndexOptions options = 0;
  if (index.Unique) options |= ixUnique;
  if (index.Primary) options |= ixPrimary;
  // The case and descending options are set when at least one listed field carries them; the exact
  // fields go into the definition's own lists below.
  if (!caseInsensitive.empty()) options |= ixCaseInsensitive;
  if (!descending.empty()) options |= ixDescending;
  TIndexDef& def = defs.Add(index.IndexName, fields, options);
  def.SetCaseInsFields(caseInsensitive);
  def.SetDescFields(descending);
}
