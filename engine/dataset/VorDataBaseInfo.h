// The database record: the first 254 bytes of a database file (layout in
// engine/storage/DatabaseFileLayout.h), kept by the connection as the exact byte image read
// from or written to the file. Texts are read and written through accessors that convert
// between the engine's Windows-1250 strings and the record's UTF-16 fields, so that the
// checksum is always computed over the bytes that are stored.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/storage/DatabaseFileLayout.h"
#include "platform/DateTime.h"

class TDatabaseInfo {
 public:
  using TImage = std::array<uint8_t, dbfile::DatabaseRecordSize>;

  TDatabaseInfo() { Clear(); }

  void Clear() { FImage.fill(0); }
  TImage& Image() { return FImage; }
  const TImage& Image() const { return FImage; }

  uint16_t FormatMarker() const;
  void SetFormatMarker(uint16_t value);
  std::string DatabaseName() const;
  void SetDatabaseName(const std::string& value);
  std::string CreatedOnOS() const;
  void SetCreatedOnOS(const std::string& value);
  TDateTime CreationDate() const;
  void SetCreationDate(TDateTime value);
  std::string CreatedBy() const;
  void SetCreatedBy(const std::string& value);
  // Only the low byte counts when read back.
  uint32_t DefaultSortOrder() const;
  void SetDefaultSortOrder(uint32_t value);
  std::string Version() const;
  void SetVersion(const std::string& value);
  uint32_t SecurityLevel() const;
  void SetSecurityLevel(uint32_t value);
  uint32_t Checksum() const;
  void SetChecksum(uint32_t value);

  // The CRC-32 of the bytes 0, 1, ..., 255 followed by the record with Checksum = 0.
  uint32_t ComputeChecksum() const;

 private:
  std::string WideText(uint32_t offset, uint32_t chars) const;
  void SetWideText(uint32_t offset, uint32_t chars, const std::string& value);

  TImage FImage{};
};

// The numbers of a version text "major.minor.format". Parts that are not numbers give 0; when
// the text has fewer than two dots, the numbers before a missing dot keep the values they have
// and the remaining text becomes the format.
struct TVersionNumbers {
  int Major = 0;
  int Minor = 0;
  int DiskFormat = 0;

  void Parse(const std::string& version);
};
