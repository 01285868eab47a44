/*
 * Compiles one index's key fields into a TKeyLayout and does the byte work on its entries. Setup
 * checks each field's type, size and offsets and sums the largest key data the fields can take;
 * SetMaxKeySize sets the entry size; both end in CheckFits, which can only judge once both have
 * run. BuildKey reads each field from a record through FieldInRecord and writes its null-flag bit
 * and value. The two compare methods walk entries with TEntryReader field by field, so stored data
 * is read only inside the entry's MaxKeySize bytes; the first field that differs decides, with its
 * sign flipped when the field is descending.
 */
#include "engine/index/KeyLayout.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/index/KeyEntry.h"
#include "engine/index/OptimizedSearchKey.h"
#include "engine/storage/VorCommon.h"
#include "engine/storage/VorErrors.h"

namespace {

constexpr const char* KeyBuffersInvalid = "KeyBuffers invalid";

// Gives -1, 0 or 1 as a difference of two booleans, with no subtraction that could overflow.
int Sign(int64_t v) {
  return (v > 0) - (v < 0);
}

// A string key field under the tree's collation. soASCII without case folding is plain byte
// order, where memcmp decides as the collation's loop would, only faster.
int CompareStrings(TCompareKeysFunc sort, const uint8_t* a, const uint8_t* b, int32_t la,
                   int32_t lb, bool caseInsensitive) {
  if (sort == &CompareAsciiKeys && !caseInsensitive && a != nullptr && b != nullptr) {
    const int32_t n = std::max(0, std::min(la, lb));
    // n is clamped at 0 for a negative length, and memcmp is skipped for zero bytes. When the
    // shared bytes tie, the shorter string sorts first: "ab" against "abc" gives memcmp 0 over two
    // bytes, then -1.
    const int c = n > 0 ? std::memcmp(a, b, static_cast<size_t>(n)) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return la < lb ? -1 : (la > lb ? 1 : 0);
  }
  // Partial is false because entries always compare whole, so a prefix sorts before the longer
  // string. Sign keeps the result at -1, 0 or 1 whatever the collation returns. This path also
  // serves null pointers, any other collation and case folding.
  return Sign(sort(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), la, lb,
                   caseInsensitive, false));
}

// Marked noreturn so Take can use it as a guard with no return path after it.
[[noreturn]] void RaiseCorruptKey(const char* context) {
  RaiseDatabaseError(8965, context, "Key data runs past the key entry");
}

// Reads positions through one entry's key data without ever leaving its M bytes.
class TEntryReader {
 public:
  // FFlags is the null-flag area inside the entry, and key data starts keyDataOffset bytes after
  // it. FEnd is the entry's end at maxKeySize, and it bounds every Take.
  TEntryReader(const uint8_t* entry, int32_t keyDataOffset, int32_t maxKeySize, const char* context)
      : FFlags(entry + keyentry::NullFlagsOffset),
        FPos(FFlags + keyDataOffset),
        FEnd(entry + maxKeySize),
        FContext(context) {}

  bool HasValue(int i) const { return keyentry::HasValue(FFlags, i); }
  // The next size bytes; advances past them.
  const uint8_t* Take(int32_t size) {
    // The test uses the bytes left, FEnd - FPos, rather than forming FPos + size, so a large size
    // cannot carry the pointer past the end. With 3 bytes left, a size of 4 raises 8965, and so
    // does any negative size.
    if (size < 0 || FEnd - FPos < size) RaiseCorruptKey(FContext);
    const uint8_t* p = FPos;
    FPos += size;
    return p;
  }
  // A string value: its characters, with the length stored before them.
  const uint8_t* TakeString(int32_t& length) {
    // The 2-byte length is itself read through Take, so a length cut off by the entry's end raises
    // too. The length is unsigned, up to 65535, and the characters are then bounded the same way.
    length = le::GetU16(Take(keydata::StringLengthSize));
    return Take(length);
  }

 private:
  const uint8_t* FFlags;
  const uint8_t* FPos;
  const uint8_t* FEnd;
  const char* FContext;
};

}  // namespace

void TKeyLayout::Setup(const TKeyFields& keyFields, const char* context) {
  const int count = keyFields.Count();
  // The field count is checked before any field is looked at. The index name for the message comes
  // from the first field, or is empty when there are none.
  CheckKeyFieldCount(count, count > 0 ? keyFields.Items(0).IndexName : std::string(), context);
  // Specs are built in locals and moved in only after every check on the fields and the offset, so
  // a bad field or offset leaves the layout as it was.
  std::vector<TKeyFieldSpec> fields;
  int32_t bytes = 0;
  // visible starts at count, so with no hidden field every field is visible.
  int visible = count;
  for (int i = 0; i < count; ++i) {
    const TKeyFieldItem& item = keyFields.Items(i);
    TKeyFieldSpec spec;
    spec.Kind = keydata::KindOf(item.DataType);
    if (spec.Kind == keydata::TValueKind::None) {
      RaiseDatabaseError(8581, context, "Field type not found: " + FieldTypeName(item.DataType));
    }
    // A string's FieldSize is its longest value, from 0 to MaxKeySize. Any other type must match
    // its value size exactly (integer 4, word 2), so the 0 that ValueSize gives for other types
    // never passes.
    const bool sizeValid = spec.Kind == keydata::TValueKind::String
                               ? item.FieldSize >= 0 && item.FieldSize <= keyentry::MaxKeySize
                               : item.FieldSize == keydata::ValueSize(item.DataType);
    // Only negative offsets are refused here. Offsets past the end are checked per record in
    // FieldInRecord, where the record's length is known.
    if (!sizeValid || item.RecBufOffset < 0 || item.NullFlagOffset < 0) {
      RaiseDatabaseError(8581, context, KeyBuffersInvalid);
    }
    spec.DataType = item.DataType;
    spec.Descending = item.Descending;
    spec.CaseInsensitive = item.CaseInsensitive;
    spec.Hidden = item.Hidden;
    spec.FieldSize = item.FieldSize;
    spec.RecBufOffset = item.RecBufOffset;
    spec.NullFlagOffset = item.NullFlagOffset;
    spec.SizeMarkerOffset = item.SizeMarkerOffset;
    // Each string adds its 2-byte length plus FieldSize. A 20-byte string and an integer therefore
    // add 22 + 4 = 26.
    bytes += spec.Kind == keydata::TValueKind::String ? keydata::StringLengthSize + item.FieldSize
                                                      : item.FieldSize;
    // Only the first hidden field sets visible: hidden fields at positions 2 and 4 give 2.
    if (item.Hidden && visible == count) visible = i;
    fields.push_back(spec);
  }
  const int32_t keyDataOffset = keyFields.KeyDataOffset;
  // The flags need one bit per field. Three fields need an offset of at least 1 byte (8 bits), and
  // nine fields need 2. The product is formed in int64 so it cannot overflow.
  if (keyDataOffset < 0 || int64_t{keyDataOffset} * 8 < count ||
      keyDataOffset > keyentry::MaxKeySize) {
    RaiseDatabaseError(8581, context, KeyBuffersInvalid);
  }
  FFields = std::move(fields);
  FKeyDataOffset = keyDataOffset;
  FKeyDataBytes = bytes;
  FVisibleCount = visible;
  // Until SetMaxKeySize has run, FMaxKeySize is 0 and CheckFits passes; SetMaxKeySize checks
  // again.
  CheckFits(context);
}

void TKeyLayout::SetMaxKeySize(int32_t maxKeySize, const char* context) {
  // The size must exceed the fixed part, so that at least one byte is left for flags and data.
  if (maxKeySize <= static_cast<int32_t>(keyentry::FixedSize) ||
      maxKeySize > keyentry::MaxKeySize) {
    RaiseDatabaseError(8581, context, KeyBuffersInvalid);
  }
  FMaxKeySize = maxKeySize;
  CheckFits(context);
}

void TKeyLayout::CheckFits(const char* context) const {
  if (FMaxKeySize == 0) return;
  // With a fixed part of 10, an offset of 1 and 26 bytes of key data, 37 bytes are needed, so a
  // MaxKeySize of 36 raises.
  const int64_t needed = int64_t{keyentry::FixedSize} + FKeyDataOffset + FKeyDataBytes;
  if (needed > FMaxKeySize) RaiseDatabaseError(8581, context, KeyBuffersInvalid);
}

bool TKeyLayout::FieldInRecord(int i, std::span<const uint8_t> record, const uint8_t*& data,
                               int32_t& length, const char* context) const {
  const TKeyFieldSpec& f = FFields[i];
  const auto size = static_cast<int64_t>(record.size());
  if (f.NullFlagOffset >= size) {
    RaiseDatabaseError(8581, context, "Key field outside the record buffer");
  }
  // Only the byte 1 means a value; 0 or any other byte reads as no value.
  if (record[f.NullFlagOffset] != 1) return false;
  int32_t l = f.FieldSize;
  // A string with SizeMarkerOffset 0 or less takes its full FieldSize. Otherwise the 2-byte marker
  // gives the length, which may not exceed FieldSize: a marker of 7 for a 5-byte field raises.
  if (f.Kind == keydata::TValueKind::String && f.SizeMarkerOffset > 0) {
    if (int64_t{f.SizeMarkerOffset} + keydata::StringLengthSize > size) {
      RaiseDatabaseError(8581, context, "Key field outside the record buffer");
    }
    l = le::GetU16(record.data() + f.SizeMarkerOffset);
    if (l > f.FieldSize) RaiseDatabaseError(8581, context, "Field data length is out of range");
  }
  // The sum is formed in int64 so that a large offset cannot wrap.
  if (int64_t{f.RecBufOffset} + l > size) {
    RaiseDatabaseError(8581, context, "Key field outside the record buffer");
  }
  data = record.data() + f.RecBufOffset;
  length = l;
  return true;
}

void TKeyLayout::BuildKey(uint8_t* entry, std::span<const uint8_t> record) const {
  // Zeroing first clears every null-flag bit, the count and the address, and leaves the unused
  // tail of the entry at zero.
  std::memset(entry, 0, static_cast<size_t>(FMaxKeySize));
  uint8_t* flags = entry + keyentry::NullFlagsOffset;
  uint8_t* pos = flags + FKeyDataOffset;
  for (int i = 0; i < Count(); ++i) {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    // A field without a value sets no bit and takes no bytes, so the fields after it move up.
    if (!FieldInRecord(i, record, data, length, "TBTree.BuildKey")) continue;
    // Setup made the entry large enough for every field at its longest.
    if (FFields[i].Kind == keydata::TValueKind::String) {
      le::PutU16(pos, static_cast<uint16_t>(length));
      pos += keydata::StringLengthSize;
    }
    std::memcpy(pos, data, static_cast<size_t>(length));
    pos += length;
    keyentry::SetHasValue(flags, i);
  }
  // Every entry is stamped with the full MaxKeySize, whatever its data takes. TNode relies on this
  // for its fixed-length entries.
  keyentry::SetEntryLength(entry, static_cast<uint16_t>(FMaxKeySize));
}

int TKeyLayout::CompareToOptimizedKey(int n, const TOptimizedSearchKey& key,
                                      const uint8_t* entry) const {
  static constexpr const char* Context = "TBTree.CompareToOptimizedKey";
  // An entry that claims more than MaxKeySize is refused before any of it is read.
  const uint16_t length = keyentry::EntryLength(entry);
  if (length > FMaxKeySize) {
    RaiseDatabaseError(8581, Context, "Invalid key size: " + std::to_string(length));
  }
  TEntryReader reader(entry, FKeyDataOffset, FMaxKeySize, Context);
  // Only the fields the search key supplies are compared, so a shorter search key returns 0 for
  // every entry that agrees on those fields.
  const int count = std::min(FieldCount(n), key.Count());
  for (int i = 0; i < count; ++i) {
    const TOptimizedSearchKey::TSlot& slot = key.Slot(i);
    // A slot with a non-zero marker decides at once. It places the search key after (positive) or
    // before (negative) every entry that agrees on the earlier fields.
    if (slot.Marker != 0) return slot.Marker > 0 ? 1 : -1;
    const TKeyFieldSpec& f = FFields[i];
    const bool searchHas = key.HasValue(i);
    const bool entryHas = reader.HasValue(i);
    // When only one side has a value, the side with the value sorts after: search key with a value
    // and entry without gives 1. Values are read only when both sides have one, because a field
    // without a value has no bytes in the entry.
    int c = int{searchHas} - int{entryHas};
    if (searchHas && entryHas) {
      switch (f.Kind) {
        case keydata::TValueKind::String: {
          int32_t l2 = 0;
          const uint8_t* text = reader.TakeString(l2);
          c = CompareStrings(FSortFunction, reinterpret_cast<const uint8_t*>(slot.Text), text,
                             slot.Length, l2, f.CaseInsensitive);
          break;
        }
        case keydata::TValueKind::Integer:
          c = CompareIntegers(slot.Integer,
                              keydata::IntegerValue(f.DataType, reader.Take(f.FieldSize)));
          break;
        case keydata::TValueKind::Float:
          c = CompareFloats(slot.Float, keydata::FloatValue(reader.Take(f.FieldSize)));
          break;
        default:
          RaiseDatabaseError(8581, Context,
                             "Field type not found in KeyBufCompare: " + FieldTypeName(f.DataType));
      }
    }
    // Descending flips this field's sign. A later field is looked at only while every earlier
    // field ties.
    if (c != 0) return f.Descending ? -c : c;
  }
  return 0;
}

int TKeyLayout::CompareKeys(int n, const TKeyMarkers* markersQ, const uint8_t* p, const uint8_t* q,
                            const TKeyMarkers* markersP) const {
  static constexpr const char* Context = "TBTree.CompareKeys";
  if (keyentry::EntryLength(p) > FMaxKeySize || keyentry::EntryLength(q) > FMaxKeySize) {
    RaiseDatabaseError(8581, Context, "KeySize out of range");
  }
  TEntryReader readerP(p, FKeyDataOffset, FMaxKeySize, Context);
  TEntryReader readerQ(q, FKeyDataOffset, FMaxKeySize, Context);
  const int count = FieldCount(n);
  for (int i = 0; i < count; ++i) {
    // Masking with KeyMarkerMask compares only the marker bits. Unequal markers decide before the
    // field's values are read.
    if (markersQ != nullptr && i < static_cast<int>(markersQ->size())) {
      const int32_t markerQ = (*markersQ)[i] & KeyMarkerMask;
      const int32_t markerP = markersP != nullptr && i < static_cast<int>(markersP->size())
                                  ? (*markersP)[i] & KeyMarkerMask
                                  : KeyMarkerValue;
      if (markerQ != markerP) return markerQ > markerP ? 1 : -1;
    }
    const TKeyFieldSpec& f = FFields[i];
    const bool qHas = readerQ.HasValue(i);
    const bool pHas = readerP.HasValue(i);
    // The same null rule applies: a value sorts after no value, and neither reader advances for a
    // field that has none.
    int c = int{qHas} - int{pHas};
    if (qHas && pHas) {
      switch (f.Kind) {
        case keydata::TValueKind::String: {
          int32_t lq = 0;
          int32_t lp = 0;
          const uint8_t* tq = readerQ.TakeString(lq);
          const uint8_t* tp = readerP.TakeString(lp);
          c = CompareStrings(FSortFunction, tq, tp, lq, lp, f.CaseInsensitive);
          break;
        }
        case keydata::TValueKind::Integer:
          c = CompareIntegers(keydata::IntegerValue(f.DataType, readerQ.Take(f.FieldSize)),
                              keydata::IntegerValue(f.DataType, readerP.Take(f.FieldSize)));
          break;
        case keydata::TValueKind::Float:
          c = CompareFloats(keydata::FloatValue(readerQ.Take(f.FieldSize)),
                            keydata::FloatValue(readerP.Take(f.FieldSize)));
          break;
        default:
          RaiseDatabaseError(8581, Context, "Field type not found: " + FieldTypeName(f.DataType));
      }
    }
    if (c != 0) return f.Descending ? -c : c;
  }
  return 0;
}
