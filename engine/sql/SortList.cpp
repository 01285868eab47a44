/*
 * Builds sort lists: typed key accessors that copy a key's bytes in and out of the current record,
 * the shared key layout and sort, and two record stores. A key read or write passes through
 * TSrtFields to the owning list's ReadKey or WriteKey, which reach the current record through
 * ActiveBuffer and report writes through RecordChanged. Sort reads every record through
 * RecordBytes, builds an array of first-key prefixes, sorts it with the remaining keys as
 * tie-breakers and hands the resulting permutation to ApplyOrder. All keys must be added before
 * the first Insert, since they fix the record layout.
 */
#include "engine/sql/SortList.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/sql/MiraError.h"
#include "engine/sql/ValueText.h"
#include "engine/storage/LittleEndian.h"
#include "platform/Exception.h"
#include "platform/File.h"
#include "platform/TempFile.h"

using namespace value_text;

namespace {

constexpr int32_t kFloatKeySize = 8;
constexpr int32_t kIntegerKeySize = 4;
constexpr int32_t kBooleanKeySize = 2;
// Floats show 15 significant digits as text.
constexpr int kShownFloatDigits = 15;

// The value a float reads as when shown as text: records that show alike group together.
double ShownValue(double value) {
  if (!std::isfinite(value)) return value;
  char buf[64];
  // Precision counts digits after the point, so 14 gives 15 significant digits; parsing that text
  // back rounds, e.g. 0.30000000000000004 prints as 3.00000000000000e-01 and reads back as 0.3.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                           kShownFloatDigits - 1);
  double shown = value;
  // If parsing fails, shown keeps the original value it was initialised with.
  std::from_chars(buf, res.ptr, shown);
  return shown;
}

int CompareFloats(double a, double b) {
  if (a < b) return -1;
  if (a > b) return 1;
  if (a == b) return 0;
  // NaN sorts before every number, so that the order stays consistent.
  const bool na = std::isnan(a), nb = std::isnan(b);
  // Reached only when at least one side is NaN: two NaNs are equal, and a NaN is below any number.
  return na == nb ? 0 : (na ? -1 : 1);
}

// Text ends at the first zero byte or at the slot width, whichever comes first.
size_t TextLength(const uint8_t* p, size_t width) {
  const void* zero = std::memchr(p, 0, width);
  return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : width;
}

struct SortKey {
  TExprType Type;
  int32_t Offset;
  int32_t Size;
  bool Descending;
  const double* Shown;  // per record, for a float key that has keys after it
};

// Compares one key of two records; ia and ib are record indexes used to look up precomputed shown
// values for float keys. The result ignores Descending, which the caller applies.
int CompareKey(const SortKey& k, const uint8_t* a, const uint8_t* b, int32_t ia, int32_t ib) {
  a += k.Offset;
  b += k.Offset;
  switch (k.Type) {
    case ttString: {
      const size_t la = TextLength(a, k.Size), lb = TextLength(b, k.Size);
      const int c = std::memcmp(a, b, std::min(la, lb));
      if (c != 0) return c;
      // Strings compare bytewise over their common length, then the shorter one first: "ab" <
      // "abc".
      return la < lb ? -1 : (la > lb ? 1 : 0);
    }
    case ttFloat:
      return k.Shown ? CompareFloats(k.Shown[ia], k.Shown[ib])
                     : CompareFloats(le::GetDouble(a), le::GetDouble(b));
    case ttInteger: {
      const int32_t x = static_cast<int32_t>(le::GetU32(a));
      const int32_t y = static_cast<int32_t>(le::GetU32(b));
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case ttBoolean: {
      const bool x = le::GetU16(a) != 0, y = le::GetU16(b) != 0;
      // false orders below true.
      return x == y ? 0 : (x ? 1 : -1);
    }
  }
  return 0;
}

// A record for sorting: its first key, or the first 16 bytes of a string key, as two
// unsigned numbers that order like the key itself.
struct PrefixedRecord {
  uint64_t High = 0, Low = 0;
  int32_t Index = 0;
  bool Whole = false;  // the prefix holds the whole string
};

// Doubles as unsigned numbers in the same order; -0 is 0 and NaN below everything, as
// CompareFloats has it.
uint64_t OrderedBits(double v) {
  // NaN maps to 0, below the image of every number including -inf, as CompareFloats orders it.
  if (std::isnan(v)) return 0;
  // Turns -0 into +0 so both get the same bits and tie.
  if (v == 0) v = 0;
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  // Negative doubles have all bits inverted, so larger magnitudes sort lower; non-negative ones
  // get the sign bit set, so they sort above all negatives. E.g. 1.0 (0x3FF0...) becomes
  // 0xBFF0..., and -1.0 (0xBFF0...) becomes 0x400F....
  return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}

uint64_t BigEndian(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  // Packs up to 8 bytes with the first byte most significant, zero-padding past n so that a
  // shorter string orders before its extensions, as memcmp plus length does.
  for (size_t i = 0; i < 8; ++i) v = (v << 8) | (i < n ? p[i] : 0);
  return v;
}

PrefixedRecord MakePrefix(const SortKey& key, const uint8_t* record, int32_t index) {
  PrefixedRecord e;
  e.Index = index;
  const uint8_t* p = record + key.Offset;
  switch (key.Type) {
    case ttString: {
      const size_t length = TextLength(p, key.Size);
      e.High = BigEndian(p, length);
      e.Low = length > 8 ? BigEndian(p + 8, length - 8) : 0;
      // Whole tells the sort that equal prefixes mean equal strings, so key 0 need not be compared
      // again.
      e.Whole = length <= 16;
      break;
    }
    case ttFloat:
      e.High = OrderedBits(key.Shown ? key.Shown[index] : le::GetDouble(p));
      break;
    case ttInteger:
      // Flipping the sign bit makes signed values order as unsigned: -1 becomes 0x7FFFFFFF and 0
      // becomes 0x80000000.
      e.High = le::GetU32(p) ^ 0x80000000u;
      break;
    case ttBoolean:
      e.High = le::GetU16(p) != 0;
      break;
  }
  // Inverting both words lets the ascending comparison of prefixes produce the reversed order.
  if (key.Descending) {
    e.High = ~e.High;
    e.Low = ~e.Low;
  }
  return e;
}

std::unique_ptr<TSrtField> MakeKey(TSrtFields* fields, TExprType type) {
  switch (type) {
    case ttString:
      return std::make_unique<TSrtStringField>(fields);
    case ttFloat:
      return std::make_unique<TSrtFloatField>(fields);
    case ttInteger:
      return std::make_unique<TSrtIntegerField>(fields);
    case ttBoolean:
      return std::make_unique<TSrtBooleanField>(fields);
  }
  // Reached only for a type outside the four handled; AddField calls this first, so such a type is
  // rejected before any layout is done.
  throw EMiraError("Unknown sort field type " + std::to_string(static_cast<int>(type)));
}

}  // namespace

// Keys.
TmrSortList* TSrtField::SortList() const {
  return FFields->SortList();
}

// Key accessors reach their bytes through the owning list, which checks that the key belongs to
// it.
bool TSrtField::ReadRaw(uint8_t* dest) const {
  return FFields->SortList()->ReadKey(*this, dest);
}

void TSrtField::WriteRaw(const uint8_t* src) {
  FFields->SortList()->WriteKey(*this, src);
}

std::string TSrtStringField::AsString() const {
  ValueBuffer raw(DataSize);
  // Without a current record the key reads as empty text; the other typed getters likewise answer
  // 0 or false.
  return ReadRaw(raw.Data()) ? ReadSlotText(raw.Data(), raw.Size()) : std::string();
}

void TSrtStringField::SetAsString(const std::string& value) {
  ValueBuffer raw(DataSize);
  WriteSlotText(raw.Data(), raw.Size(), value);
  WriteRaw(raw.Data());
}

double TSrtFloatField::AsFloat() const {
  uint8_t raw[kFloatKeySize];
  return ReadRaw(raw) ? le::GetDouble(raw) : 0.0;
}

void TSrtFloatField::SetAsFloat(double value) {
  uint8_t raw[kFloatKeySize];
  le::PutDouble(raw, value);
  WriteRaw(raw);
}

std::string TSrtFloatField::AsString() const {
  uint8_t raw[kFloatKeySize];
  return ReadRaw(raw) ? FromFloat(le::GetDouble(raw)) : std::string();
}

void TSrtFloatField::SetAsString(const std::string& value) {
  SetAsFloat(ToFloat(value));
}

int32_t TSrtIntegerField::AsInteger() const {
  uint8_t raw[kIntegerKeySize];
  return ReadRaw(raw) ? static_cast<int32_t>(le::GetU32(raw)) : 0;
}

void TSrtIntegerField::SetAsInteger(int32_t value) {
  uint8_t raw[kIntegerKeySize];
  le::PutU32(raw, static_cast<uint32_t>(value));
  WriteRaw(raw);
}

std::string TSrtIntegerField::AsString() const {
  uint8_t raw[kIntegerKeySize];
  return ReadRaw(raw) ? std::to_string(static_cast<int32_t>(le::GetU32(raw))) : std::string();
}

void TSrtIntegerField::SetAsString(const std::string& value) {
  SetAsInteger(ToInteger(value));
}

bool TSrtBooleanField::AsBoolean() const {
  uint8_t raw[kBooleanKeySize];
  return ReadRaw(raw) && le::GetU16(raw) != 0;
}

void TSrtBooleanField::SetAsBoolean(bool value) {
  uint8_t raw[kBooleanKeySize];
  le::PutU16(raw, value ? 1 : 0);
  WriteRaw(raw);
}

std::string TSrtBooleanField::AsString() const {
  uint8_t raw[kBooleanKeySize];
  return ReadRaw(raw) ? FromBoolean(le::GetU16(raw) != 0) : std::string();
}

void TSrtBooleanField::SetAsString(const std::string& value) {
  SetAsBoolean(ToBoolean(value));
}

TSrtField* TSrtFields::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError("List Index Error!");
  return FItems[index].get();
}

TSrtField* TSrtFields::Add(std::unique_ptr<TSrtField> field) {
  FItems.push_back(std::move(field));
  return FItems.back().get();
}

// The list.
TmrSortList::TmrSortList() : FFields(std::make_unique<TSrtFields>(this)) {}

TmrSortList::~TmrSortList() = default;

void TmrSortList::CheckIndex(int32_t recNo) const {
  if (recNo < 1 || recNo > Count()) throw EMiraError("Recno out of range");
}

void TmrSortList::SetRecNo(int32_t value) {
  CheckIndex(value);
  FRecNo = value;
}

TSrtField* TmrSortList::AddField(TExprType dataType, int32_t size, bool descending) {
  // Keys fix each record's layout, so a key added later would reach past the end of records
  // already stored.
  if (Count() > 0) throw EMiraError("Cannot add a key to a sort list that holds records");
  TSrtField* f = FFields->Add(MakeKey(FFields.get(), dataType));
  f->DataType = dataType;
  switch (dataType) {
    case ttString:
      // A string key holds size characters plus a terminating zero; a negative size still gets one
      // byte. E.g. size 10 at offset 4 takes 11 bytes, so the next key starts at 15.
      f->DataSize = std::max(size, 0) + 1;
      break;
    case ttFloat:
      f->DataSize = kFloatKeySize;
      break;
    case ttInteger:
      f->DataSize = kIntegerKeySize;
      break;
    case ttBoolean:
      f->DataSize = kBooleanKeySize;
      break;
  }
  // Keys are packed in the order added, directly after the 4-byte header.
  f->Offset = FRecordSize;
  f->Descending = descending;
  FRecordSize += f->DataSize;
  return f;
}

void TmrSortList::CheckKey(const TSrtField& field) const {
  VOR_ASSERT(field.SortList() == this && field.Offset + field.DataSize <= FRecordSize,
             "key of this sort list", "mrSortList");
}

bool TmrSortList::ReadKey(const TSrtField& field, uint8_t* dest) {
  CheckKey(field);
  const uint8_t* record = ActiveBuffer();
  if (record == nullptr) return false;
  std::memcpy(dest, record + field.Offset, field.DataSize);
  return true;
}

void TmrSortList::WriteKey(const TSrtField& field, const uint8_t* src) {
  CheckKey(field);
  uint8_t* record = ActiveBuffer();
  // Writes with no current record or no source are dropped silently.
  if (record == nullptr || src == nullptr) return;
  std::memcpy(record + field.Offset, src, field.DataSize);
  // RecordChanged lets a store that works on a copy of the record, as TFileSortList does, write
  // the changed span back.
  RecordChanged(field.Offset, field.DataSize);
}

void TmrSortList::SetSourceRecNo(int32_t value) {
  uint8_t* record = ActiveBuffer();
  if (record == nullptr) return;
  // The source row number sits in the header at offset 0 and is reported as its own 4-byte change.
  le::PutU32(record, static_cast<uint32_t>(value));
  RecordChanged(0, kSortRecordHeaderSize);
}

int32_t TmrSortList::GetSourceRecNo() {
  const uint8_t* record = ActiveBuffer();
  return record == nullptr ? 0 : static_cast<int32_t>(le::GetU32(record));
}

void TmrSortList::Clear() {
  FFields->Clear();
  // Resets the layout to just the header, so keys can be added again; records are removed by the
  // overriding Clear before this runs.
  FRecordSize = kSortRecordHeaderSize;
  FRecNo = -1;
}

bool TmrSortList::IsEqual(int32_t a, int32_t b) {
  CheckIndex(a);
  CheckIndex(b);
  const uint8_t* ra = RecordBytes(a - 1);
  const uint8_t* rb = RecordBytes(b - 1);
  // Only key bytes count, so records standing for different source rows can still compare equal.
  return std::memcmp(ra + kSortRecordHeaderSize, rb + kSortRecordHeaderSize,
                     FRecordSize - kSortRecordHeaderSize) == 0;
}

void TmrSortList::Sort() {
  const int32_t n = Count();
  const int32_t keyCount = FFields->Count();
  // With no keys or no records nothing is reordered and ApplyOrder is not called.
  if (keyCount == 0 || n == 0) return;
  std::vector<const uint8_t*> records(n);
  // These pointers stay valid because the list is not changed until ApplyOrder.
  for (int32_t i = 0; i < n; ++i) records[i] = RecordBytes(i);

  std::vector<SortKey> keys;
  std::vector<std::vector<double>> shown;
  // Reserving keeps emplace_back from reallocating, so the data pointers already stored in earlier
  // keys' Shown stay where they point.
  shown.reserve(keyCount);
  for (int32_t k = 0; k < keyCount; ++k) {
    const TSrtField& f = *FFields->Items(k);
    SortKey key{f.DataType, f.Offset, f.DataSize, f.Descending, nullptr};
    // Only a float key followed by other keys compares by its shown value, so records that display
    // alike fall through to the next key; the last key compares exact doubles.
    if (f.DataType == ttFloat && k < keyCount - 1) {
      std::vector<double>& values = shown.emplace_back(n);
      for (int32_t i = 0; i < n; ++i) values[i] = ShownValue(le::GetDouble(records[i] + f.Offset));
      key.Shown = values.data();
    }
    keys.push_back(key);
  }

  // The first key, or the start of it, as two numbers in one contiguous array: most
  // comparisons end there without touching the records. The record number breaks full ties,
  // which keeps equal records in their order.
  std::vector<PrefixedRecord> entries(n);
  for (int32_t i = 0; i < n; ++i) entries[i] = MakePrefix(keys[0], records[i], i);
  // A non-string prefix holds the whole key, so equal prefixes mean equal first keys; a string
  // prefix does so only when both strings have at most 16 bytes.
  const bool prefixHoldsFirstKey = keys[0].Type != ttString;
  std::sort(entries.begin(), entries.end(), [&](const PrefixedRecord& a, const PrefixedRecord& b) {
    if (a.High != b.High) return a.High < b.High;
    if (a.Low != b.Low) return a.Low < b.Low;
    // When the prefix may hold only part of a string, comparison restarts at key 0 with the full
    // strings. E.g. two 20-byte strings sharing their first 16 bytes tie on the prefix and are
    // then ordered by CompareKey.
    const size_t first = prefixHoldsFirstKey || (a.Whole && b.Whole) ? 1 : 0;
    for (size_t k = first; k < keys.size(); ++k) {
      const int c = CompareKey(keys[k], records[a.Index], records[b.Index], a.Index, b.Index);
      if (c != 0) return keys[k].Descending ? c > 0 : c < 0;
    }
    // The index tie-break makes every comparison strict, which gives std::sort, not itself stable,
    // a stable result.
    return a.Index < b.Index;
  });
  std::vector<int32_t> order(n);
  // order[p] is the old 0-based index of the record that ends up at position p.
  for (int32_t p = 0; p < n; ++p) order[p] = entries[p].Index;
  ApplyOrder(order);
}

// Records in memory.
uint8_t* TMemSortList::ActiveBuffer() {
  // Outside 1..Count, including the -1 left by Clear, there is no current record.
  return FRecNo >= 1 && FRecNo <= Count() ? FRecords[FRecNo - 1].get() : nullptr;
}

void TMemSortList::Insert() {
  // make_unique for an array value-initialises, so the new record is all zeros.
  FRecords.push_back(std::make_unique<uint8_t[]>(RecordSize()));  // zero-filled
  FRecNo = Count();
}

void TMemSortList::Exchange(int32_t i, int32_t j) {
  CheckIndex(i);
  CheckIndex(j);
  std::swap(FRecords[i - 1], FRecords[j - 1]);
}

void TMemSortList::Clear() {
  FRecords.clear();
  TmrSortList::Clear();
}

void TMemSortList::ApplyOrder(const std::vector<int32_t>& order) {
  std::vector<std::unique_ptr<uint8_t[]>> records;
  records.reserve(order.size());
  // Moves pointers, not record bytes.
  for (int32_t i : order) records.push_back(std::move(FRecords[i]));
  FRecords = std::move(records);
}

// Records in a mapped file.
TFileSortList::TFileSortList(int64_t mapFileSize) : FFileName(platform::CreateTempFileName("~mr")) {
  // An empty name means no temporary file could be named.
  if (FFileName.empty()) throw EMiraError("Failed to open or create file");
  try {
    FFile = std::make_unique<TMemMapFile>(FFileName, true, mapFileSize, TMemMapFile::CreateNew);
  } catch (...) {
    // Deletes the temporary file before rethrowing, since the destructor does not run for a
    // constructor that throws.
    platform::DeleteFile(FFileName);
    throw;
  }
}

TFileSortList::~TFileSortList() {
  // Closes the mapping before deleting the file it maps.
  FFile.reset();
  platform::DeleteFile(FFileName);
}

uint8_t* TFileSortList::ActiveBuffer() {
  if (FRecNo < 1 || FRecNo > Count()) return nullptr;
  // FBuffer caches one record and is reread from the file only when the current record differs
  // from the one loaded, so repeated key reads of one record cost one Read.
  if (FLoaded != FRecNo - 1) {
    FBuffer.resize(RecordSize());
    FFile->Seek(FPositions[FRecNo - 1]);
    FFile->Read(FBuffer.data(), RecordSize());
    FLoaded = FRecNo - 1;
  }
  return FBuffer.data();
}

void TFileSortList::RecordChanged(int32_t offset, int32_t length) {
  // Writes back only the changed span; FLoaded names the current record because WriteKey and
  // SetSourceRecNo call ActiveBuffer just before.
  FFile->Seek(FPositions[FLoaded] + offset);
  FFile->Write(FBuffer.data() + offset, length);
}

const uint8_t* TFileSortList::RecordBytes(int32_t index) {
  // Sort reads records straight from the mapped memory, not through FBuffer.
  return FFile->Memory() + FPositions[index];
}

void TFileSortList::Insert() {
  FBuffer.assign(RecordSize(), 0);
  // New records go at the high-water mark, behind every byte written so far, even after Clear.
  const int64_t position = FFile->HighWater;
  FFile->Seek(position);
  FFile->Write(FBuffer.data(), RecordSize());
  FPositions.push_back(position);
  FRecNo = Count();
  // The buffer already holds the new zero record, so marking it loaded avoids a read.
  FLoaded = FRecNo - 1;
}

void TFileSortList::Exchange(int32_t i, int32_t j) {
  CheckIndex(i);
  CheckIndex(j);
  std::swap(FPositions[i - 1], FPositions[j - 1]);
  // Positions moved, so the loaded index may now name a different record; forgetting it forces a
  // reload. E.g. with record 1 loaded, after Exchange(1, 2) index 0 holds what was record 2.
  FLoaded = -1;
}

void TFileSortList::Clear() {
  FPositions.clear();
  FLoaded = -1;
  // Rewinding does not decide where records go: Insert places them by HighWater.
  FFile->Seek(0);
  TmrSortList::Clear();
}

void TFileSortList::ApplyOrder(const std::vector<int32_t>& order) {
  std::vector<int64_t> positions;
  positions.reserve(order.size());
  for (int32_t i : order) positions.push_back(FPositions[i]);
  FPositions = std::move(positions);
  FLoaded = -1;
}
