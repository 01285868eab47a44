/*
 * Treats a platform file and a memory view of it as a positioned stream. Reads copy out of the
 * view; writes copy into it and grow the file and the view when they pass the mapped size. The
 * constructor opens, creates or extends the file, and mapping can wait until Memory, Read or Write
 * first needs it. Position is the cursor and HighWater the furthest end written.
 */
#include "engine/sql/MemMapFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/sql/MiraError.h"

namespace {

// Growth steps are whole multiples of this, so that a run of appends remaps rarely.
constexpr int64_t kGrowthUnit = 64 * 1024;
// A new file holds at least this much even when asked for less.
constexpr int64_t kMinimumNewSize = 4096;

}  // namespace

TMemMapFile::TMemMapFile(const std::string& fileName, bool mapNow, int64_t size, uint16_t mode)
    : FileName(fileName), Mode(mode) {
  using platform::Access;
  using platform::Share;
  bool opened = mode == CreateNew
                    ? FFile.Create(fileName, Share::Exclusive)
                    : FFile.Open(fileName, mode == ReadOnly ? Access::Read : Access::ReadWrite,
                                 Share::DenyNone);
  if (!opened) throw EMiraError("Failed to open or create file");
  // A negative size report is taken as 0.
  FFileSize = std::max<int64_t>(FFile.Size(), 0);
  if (mode == CreateNew) {
    // Asking for 100 bytes, for example, creates a file of 4096.
    FSize = std::max(size, kMinimumNewSize);
    if (!FFile.Allocate(static_cast<uint64_t>(FSize))) {
      FFile.Close();
      throw EMiraError("Failed to create file mapping");
    }
  } else {
    // A size of 0 or below maps the existing file as it is; a larger size extends the file, which
    // read-only mode refuses.
    FSize = size > 0 ? size : FFileSize;
    if (FSize > FFileSize && (mode == ReadOnly || !FFile.Allocate(static_cast<uint64_t>(FSize)))) {
      FFile.Close();
      throw EMiraError("Failed to create file mapping");
    }
  }
  if (mapNow) MapView();
}

void TMemMapFile::MapView() {
  if (FSize == 0) return;  // an empty file has nothing to map
  if (!FView.Map(FFile, 0, static_cast<size_t>(FSize), Mode != ReadOnly)) {
    FFile.Close();
    throw EMiraError("Failed to map view of file");
  }
}

const uint8_t* TMemMapFile::Memory() {
  if (FView.Data() == nullptr) MapView();
  return FView.Data();
}

void TMemMapFile::Read(void* dest, int64_t count) {
  // The test is written as count > FSize - Position so that it cannot overflow.
  if (count < 0 || Position < 0 || Position > FSize || count > FSize - Position)
    throw EMiraError("Position beyond EOF");
  if (count == 0) return;
  std::memcpy(dest, Memory() + Position, static_cast<size_t>(count));
  Position += count;
}

void TMemMapFile::Grow(int64_t needed) {
  int64_t size = std::max(needed, 2 * FSize);
  // The size at least doubles and is then rounded up to a 64 KiB multiple: with FSize 4096 and
  // needed 5000, the size becomes 8192 and then 65536.
  size = (size + kGrowthUnit - 1) / kGrowthUnit * kGrowthUnit;
  // The view is dropped before the file is resized and mapped again at the new size, so pointers
  // taken from Memory() before a Grow point into the old view.
  FView.Unmap();
  if (!FFile.Allocate(static_cast<uint64_t>(size)))
    throw EMiraError("Failed to create file mapping");
  FSize = size;
  if (!FView.Map(FFile, 0, static_cast<size_t>(FSize), true))
    throw EMiraError("Failed to map view of file");
}

void TMemMapFile::Write(const void* src, int64_t count) {
  if (count < 0 || Position < 0 || count > INT64_MAX - Position)
    throw EMiraError("Position beyond EOF");
  if (Mode == ReadOnly) throw EMiraError("Failed to map view of file");
  if (count == 0) return;
  // Grow maps the view itself; otherwise the view is mapped on the line below at the first write.
  if (count > FSize - Position) Grow(Position + count);
  if (FView.Data() == nullptr) MapView();
  std::memcpy(FView.Data() + Position, src, static_cast<size_t>(count));
  Position += count;
  HighWater = std::max(HighWater, Position);
}
