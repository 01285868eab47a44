/*
 * Reads and writes the fields of the database record held as a byte image, and splits version
 * texts into numbers. Numbers sit little-endian at fixed offsets. Text fields are fixed runs of
 * UTF-16 units: they are read through UTF-8 into Windows-1250 and written back from a zeroed
 * buffer. The checksum is a CRC-32 over a counting byte prefix followed by the image with its
 * checksum field zeroed, so it gives the same value before and after SetChecksum and can be
 * compared with Checksum().
 */
#include "engine/dataset/VorDataBaseInfo.h"

#include <limits>

#include "engine/storage/Crc32.h"
#include "engine/storage/LittleEndian.h"
#include "engine/storage/VorCommon.h"
#include "platform/CodePage.h"
#include "platform/Convert.h"

namespace {

// Encodes one code point as UTF-8 in one to four bytes; 0xE9 gives 0xC3 0xA9. A joined surrogate
// pair reaches at most 0x10FFFF, which still fits four bytes.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Text that is not a number, or a number outside int, gives 0: "3000000000" reads as 0, not as a
// wrapped value.
int NumberOrZero(const std::string& text) {
  int64_t value = 0;
  if (!TryStrToInt64(text, value)) return 0;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(value);
}

}  // namespace

std::string TDatabaseInfo::WideText(uint32_t offset, uint32_t chars) const {
  // Any text the record holds is taken as it is; what has no Windows-1250 form reads as "?".
  std::string utf8;
  // Stops at the first 0 unit or after chars units, so at most 2 * chars bytes from offset are
  // read.
  for (uint32_t i = 0; i < chars; ++i) {
    uint32_t unit = le::GetU16(&FImage[offset + 2 * i]);
    if (unit == 0) break;
    // A high surrogate followed by a low one joins into one code point: 0xD83D 0xDE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate in the field's last unit is not
    // joined.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < chars) {
      const uint32_t low = le::GetU16(&FImage[offset + 2 * (i + 1)]);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // A surrogate left unpaired becomes "?"; joined values lie above 0xFFFF and pass unchanged.
    if (unit >= 0xD800 && unit < 0xE000) unit = '?';
    AppendUtf8(utf8, unit);
  }
  return platform::Utf8ToCp1250(utf8);
}

void TDatabaseInfo::SetWideText(uint32_t offset, uint32_t chars, const std::string& value) {
  // Sized for the longer of the two text fields and zeroed, so units the conversion leaves
  // untouched are written as 0, the end mark WideText stops at.
  char16_t units[dbfile::RecNameChars > dbfile::RecVersionChars ? dbfile::RecNameChars
                                                                : dbfile::RecVersionChars] = {};
  StringToWideBuffer(value, units, static_cast<int>(chars));
  // All chars units are written, so old text beyond the end of the new value is replaced.
  for (uint32_t i = 0; i < chars; ++i) le::PutU16(&FImage[offset + 2 * i], units[i]);
}

uint16_t TDatabaseInfo::FormatMarker() const {
  return le::GetU16(&FImage[dbfile::RecFormatMarker]);
}
void TDatabaseInfo::SetFormatMarker(uint16_t value) {
  le::PutU16(&FImage[dbfile::RecFormatMarker], value);
}
std::string TDatabaseInfo::DatabaseName() const {
  return WideText(dbfile::RecDatabaseName, dbfile::RecNameChars);
}
void TDatabaseInfo::SetDatabaseName(const std::string& value) {
  SetWideText(dbfile::RecDatabaseName, dbfile::RecNameChars, value);
}
std::string TDatabaseInfo::CreatedOnOS() const {
  return WideText(dbfile::RecCreatedOnOS, dbfile::RecNameChars);
}
void TDatabaseInfo::SetCreatedOnOS(const std::string& value) {
  SetWideText(dbfile::RecCreatedOnOS, dbfile::RecNameChars, value);
}
TDateTime TDatabaseInfo::CreationDate() const {
  return le::GetDouble(&FImage[dbfile::RecCreationDate]);
}
void TDatabaseInfo::SetCreationDate(TDateTime value) {
  le::PutDouble(&FImage[dbfile::RecCreationDate], value);
}
std::string TDatabaseInfo::CreatedBy() const {
  return WideText(dbfile::RecCreatedBy, dbfile::RecNameChars);
}
void TDatabaseInfo::SetCreatedBy(const std::string& value) {
  SetWideText(dbfile::RecCreatedBy, dbfile::RecNameChars, value);
}
uint32_t TDatabaseInfo::DefaultSortOrder() const {
  return FImage[dbfile::RecDefaultSortOrder];
}
void TDatabaseInfo::SetDefaultSortOrder(uint32_t value) {
  // Four bytes are written although the getter reads back only one.
  le::PutU32(&FImage[dbfile::RecDefaultSortOrder], value);
}
std::string TDatabaseInfo::Version() const {
  return WideText(dbfile::RecVersion, dbfile::RecVersionChars);
}
void TDatabaseInfo::SetVersion(const std::string& value) {
  SetWideText(dbfile::RecVersion, dbfile::RecVersionChars, value);
}
uint32_t TDatabaseInfo::SecurityLevel() const {
  return le::GetU32(&FImage[dbfile::RecSecurityLevel]);
}
void TDatabaseInfo::SetSecurityLevel(uint32_t value) {
  le::PutU32(&FImage[dbfile::RecSecurityLevel], value);
}
uint32_t TDatabaseInfo::Checksum() const {
  return le::GetU32(&FImage[dbfile::RecChecksum]);
}
void TDatabaseInfo::SetChecksum(uint32_t value) {
  le::PutU32(&FImage[dbfile::RecChecksum], value);
}

uint32_t TDatabaseInfo::ComputeChecksum() const {
  std::array<uint8_t, dbfile::ChecksumPrefixSize + dbfile::DatabaseRecordSize> block{};
  // The prefix is part of the CRC input, so a CRC over the record bytes alone does not match the
  // stored checksum.
  for (uint32_t i = 0; i < dbfile::ChecksumPrefixSize; ++i) block[i] = static_cast<uint8_t>(i);
  std::copy(FImage.begin(), FImage.end(), block.begin() + dbfile::ChecksumPrefixSize);
  // The checksum field is zeroed in the copy only, so the result does not depend on the stored
  // value.
  le::PutU32(&block[dbfile::ChecksumPrefixSize + dbfile::RecChecksum], 0);
  return Crc32(block.data(), static_cast<int>(block.size()));
}

// Examples: "1.2.5" gives Major 1, Minor 2 and DiskFormat 5; "3.4" sets Major 3 and DiskFormat 4
// and leaves Minor as it was; "7" sets only DiskFormat; "1.x.3" gives Minor 0.
void TVersionNumbers::Parse(const std::string& version) {
  const size_t first = version.find('.');
  if (first == std::string::npos) {
    DiskFormat = NumberOrZero(version);
    return;
  }
  Major = NumberOrZero(version.substr(0, first));
  const size_t second = version.find('.', first + 1);
  if (second == std::string::npos) {
    DiskFormat = NumberOrZero(version.substr(first + 1));
    return;
  }
  Minor = NumberOrZero(version.substr(first + 1, second - first - 1));
  DiskFormat = NumberOrZero(version.substr(second + 1));
}
