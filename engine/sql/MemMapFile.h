// A file mapped into memory for the temporary files of result sets and sort lists.
//
// Position is where the next Read or Write begins; HighWater the largest end position ever
// written. A Write beyond the mapped Size grows the file (its disk space reserved first, so
// that stores through the mapping cannot fail) and maps it again: nothing is ever written
// outside the mapping, and Memory() may move with every Write. Reads never pass Size.
#pragma once

#include <cstdint>
#include <string>

#include "platform/File.h"
#include "platform/TempFile.h"

// The size a query maps for the file of a result set or sort list unless told otherwise.
constexpr int64_t kDefaultMapFileSize = 2000000;

class TMemMapFile {
 public:
  static constexpr uint16_t CreateNew = 0xFFFF;  // Mode: create the file anew
  static constexpr uint16_t ReadOnly = 0;        // Mode: open for reading only

  // Opens (mode ReadOnly or any other open mode) or creates (CreateNew) the file and maps
  // size bytes of it, 0 meaning the whole file; a new file is extended to that size. Raises
  // EMiraError "Failed to open or create file", "Failed to create file mapping" or "Failed to
  // map view of file" and leaves nothing open.
  TMemMapFile(const std::string& fileName, bool mapNow, int64_t size, uint16_t mode);
  TMemMapFile(const TMemMapFile&) = delete;
  TMemMapFile& operator=(const TMemMapFile&) = delete;

  void Seek(int64_t position) { Position = position; }
  // Raises EMiraError "Position beyond EOF" when the bytes are not all within Size.
  void Read(void* dest, int64_t count);
  void Write(const void* src, int64_t count);
  // The mapped bytes, Size of them; valid until the next Write.
  const uint8_t* Memory();

  const std::string FileName;
  const uint16_t Mode;
  int64_t Size() const { return FSize; }
  int64_t FileSize() const { return FFileSize; }  // when it was opened
  int64_t Position = 0;
  int64_t HighWater = 0;

 private:
  void MapView();
  void Grow(int64_t needed);

  platform::File FFile;
  platform::FileMapping FView;
  int64_t FSize = 0;
  int64_t FFileSize = 0;
};
