/*
 * Implements the field accessors declared in FieldValue.h over a record image. Each accessor takes
 * a field's null flag, size marker and data area from the TInternalFieldItem offsets, and each
 * slice passes through Area, which asserts it lies inside the span. Reads check for blob kinds
 * first, then the null flag, then the stored length, before touching data. Writes set the flag and
 * marker and zero-fill the area. Blob kinds are handled only by BlobRef and SetBlobRef, which hold
 * a little-endian chain address and length.
 */
#include "engine/tables/FieldValue.h"

#include <algorithm>
#include <string>

#include "engine/storage/LittleEndian.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/RecordLayout.h"
#include "platform/Exception.h"

namespace {

constexpr const char* Unit = "vorDataUnit";

// The bytes [offset, offset + size) of the image; the layout must keep them inside it.
template <typename Byte>
std::span<Byte> Area(std::span<Byte> record, int64_t offset, int64_t size) {
  VOR_ASSERT(offset >= 0 && size >= 0 && offset + size <= static_cast<int64_t>(record.size()),
             "Field outside the record buffer", Unit);
  return record.subspan(static_cast<size_t>(offset), static_cast<size_t>(size));
}

// The message is made only for a refusal: value reads run once per field and record.
template <typename MakeText>
void RefuseBlob(const TInternalFieldItem& field, const char* context, MakeText&& text) {
  if (field.IsBlob()) RaiseDatabaseError(8581, context, text());
}

std::string ReadRefusal(const TInternalFieldItem& field) {
  return "Unable to use this method to access blob fields. Field : " +
         std::to_string(field.FieldNo());
}

}  // namespace

bool TFieldValue::IsNull(const TInternalFieldItem& field, std::span<const uint8_t> record) {
  return Area(record, field.NullFlagOffset(), 1)[0] == record::NullFlagNull;
}

int32_t TFieldValue::StoredLength(const TInternalFieldItem& field,
                                  std::span<const uint8_t> record) {
  const uint8_t flag = Area(record, field.NullFlagOffset(), 1)[0];
  // A blob counts as having a length only when its flag equals NullFlagValue exactly.
  if (field.IsBlob()) {
    if (flag != record::NullFlagValue) return 0;
    return static_cast<int32_t>(BlobRef(field, record).Length);
  }
  // A fixed field reports FieldSize even when null: an ftInteger gives 4 either way.
  if (!field.IsVariable()) return field.FieldSize();
  // This test comes before the null test, so a variable field without a marker raises even when it
  // is null.
  if (field.SizeMarkerOffset() == 0) {
    RaiseDatabaseError(10000, "TFieldValue.StoredLength", FieldTypeName(field.DataType()));
  }
  if (flag == record::NullFlagNull) return 0;
  const int32_t length =
      le::GetU16(Area(record, field.SizeMarkerOffset(), record::SizeMarkerWidth).data());
  // A marker beyond DisplaySize raises 8962 rather than being clipped. For example, a marker of 12
  // against a DisplaySize of 10 is refused.
  if (length > field.DisplaySize()) {
    RaiseDatabaseError(8962, "TFieldValue.StoredLength",
                       "Size marker out of range in field " + field.FieldName());
  }
  return length;
}

bool TFieldValue::Get(const TInternalFieldItem& field, std::span<const uint8_t> record,
                      std::span<uint8_t> dest) {
  RefuseBlob(field, "TFieldValue.Get", [&] { return ReadRefusal(field); });
  if (IsNull(field, record)) return false;
  const int32_t length = StoredLength(field, record);
  auto data = Area(record, field.DataOffset(), field.FieldSize());
  VOR_ASSERT(dest.size() >= data.size(), "Field destination smaller than the field", Unit);
  // The zero-fill covers the whole field, and then only the stored bytes are copied. For example,
  // FieldSize 20 and length 7 zero 20 bytes and copy 7.
  if (length < field.FieldSize()) std::fill_n(dest.begin(), data.size(), uint8_t{0});
  std::copy_n(data.begin(), length, dest.begin());
  return true;
}

std::span<const uint8_t> TFieldValue::View(const TInternalFieldItem& field,
                                           std::span<const uint8_t> record) {
  RefuseBlob(field, "TFieldValue.View", [&] { return ReadRefusal(field); });
  if (IsNull(field, record)) return {};
  const auto data = Area(record, field.DataOffset(), field.FieldSize());
  // The min keeps the view inside the data area even if StoredLength exceeds FieldSize.
  return data.first(std::min(static_cast<size_t>(StoredLength(field, record)), data.size()));
}

void TFieldValue::Set(const TInternalFieldItem& field, std::span<uint8_t> record,
                      std::span<const uint8_t> data) {
  RefuseBlob(field, "TFieldValue.Set",
             [] { return std::string("Unable to use this method to access blob fields"); });
  // The length is checked before any byte is written, so a refused value leaves the record as it
  // was.
  if (data.size() > static_cast<size_t>(field.DisplaySize())) {
    RaiseDatabaseError(8581, "TFieldValue.Set", "Field data length is out of range");
  }
  auto area = Area(record, field.DataOffset(), field.FieldSize());
  auto flag = Area(record, field.NullFlagOffset(), 1);
  // An offset of 0 means the field has no size marker, so nothing is written for it.
  if (field.SizeMarkerOffset() != 0) {
    le::PutU16(Area(record, field.SizeMarkerOffset(), record::SizeMarkerWidth).data(),
               static_cast<uint16_t>(data.size()));
  }
  flag[0] = record::NullFlagValue;
  // Empty data zeroes the area, stores a marker of 0 and still sets the value flag, giving a
  // zero-length value rather than null.
  if (data.size() < area.size()) std::fill(area.begin(), area.end(), uint8_t{0});
  std::copy(data.begin(), data.end(), area.begin());
}

void TFieldValue::SetNull(const TInternalFieldItem& field, std::span<uint8_t> record) {
  // SetNull does not check for blob kinds, so a blob field's reference area is zeroed along with
  // its flag.
  auto area = Area(record, field.DataOffset(), field.FieldSize());
  Area(record, field.NullFlagOffset(), 1)[0] = record::NullFlagNull;
  if (field.SizeMarkerOffset() != 0) {
    le::PutU16(Area(record, field.SizeMarkerOffset(), record::SizeMarkerWidth).data(), 0);
  }
  std::fill(area.begin(), area.end(), uint8_t{0});
}

TBlobRef TFieldValue::BlobRef(const TInternalFieldItem& field, std::span<const uint8_t> record) {
  VOR_ASSERT(field.IsBlob(), "Blob reference of a non-blob field", Unit);
  auto area = Area(record, field.DataOffset(), record::BlobRefSize);
  return {le::GetU32(area.data() + record::BlobAddressOffset),
          le::GetU32(area.data() + record::BlobLengthOffset)};
}

void TFieldValue::SetBlobRef(const TInternalFieldItem& field, std::span<uint8_t> record,
                             TBlobRef ref) {
  VOR_ASSERT(field.IsBlob(), "Blob reference of a non-blob field", Unit);
  auto area = Area(record, field.DataOffset(), record::BlobRefSize);
  le::PutU32(area.data() + record::BlobAddressOffset, ref.Address);
  le::PutU32(area.data() + record::BlobLengthOffset, ref.Length);
  // The flag follows the length alone: a length of 0 marks the field null even when the address is
  // not 0.
  Area(record, field.NullFlagOffset(), 1)[0] =
      ref.Length != 0 ? record::NullFlagValue : record::NullFlagNull;
}
