/*
 * Tests a memory-mapped file wrapper through its public calls. A new file is written in blocks
 * until its mapping grows, then read back and probed at and past its end. Existing files are
 * opened read-only and writable. Each check compares either a value read back or the message of
 * the EMiraError thrown, which MessageOf turns into a string.
 */
#include "engine/sql/MemMapFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/sql/MiraError.h"
#include "platform/File.h"
#include "support/TestDir.h"

using test_support::ScratchDir;

namespace {

// Runs f and returns the message of any EMiraError it throws, or "(no error)" if it returns
// normally; other exception types propagate and fail the test.
template <typename F>
std::string MessageOf(F f) {
  try {
    f();
  } catch (const EMiraError& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace

TEST(MemMapFileTest, WritesGrowTheFileAndKeepWhatWasWritten) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Valid());
  // Though asked for 100 bytes, the mapping is a whole page, while the file on disk still reports
  // 0 bytes.
  TMemMapFile map(dir / "m", true, 100, TMemMapFile::CreateNew);
  EXPECT_EQ(map.Size(), 4096);  // a new file holds at least a page
  EXPECT_EQ(map.FileSize(), 0);
  std::vector<uint8_t> block(1000);
  // Block k holds bytes k + i, kept to 8 bits, so any offset 1000 * k + i can be checked by value;
  // 50 blocks give 50000 bytes.
  for (int k = 0; k < 50; ++k) {
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(k + i);
    map.Write(block.data(), static_cast<int64_t>(block.size()));
  }
  EXPECT_GE(map.Size(), 50000);
  EXPECT_EQ(map.HighWater, 50000);
  EXPECT_EQ(map.Position, 50000);
  map.Seek(7 * 1000 + 3);
  uint8_t b = 0;
  map.Read(&b, 1);
  // Offset 7003 lies in block 7 at index 3, so it holds 7 + 3 = 10.
  EXPECT_EQ(b, static_cast<uint8_t>(7 + 3));
  EXPECT_EQ(map.Memory()[49 * 1000 + 999], static_cast<uint8_t>(49 + 999));
  map.Seek(10);
  map.Write("x", 1);
  EXPECT_EQ(map.HighWater, 50000);  // only ever rises

  // Reading the last two bytes of the mapping succeeds, and one byte more is refused. Seek accepts
  // -1, but any read or write from there is refused.
  map.Seek(map.Size() - 2);
  uint8_t two[2];
  map.Read(two, 2);
  EXPECT_EQ(MessageOf([&] { map.Read(two, 1); }), "Position beyond EOF");
  map.Seek(-1);
  EXPECT_EQ(MessageOf([&] { map.Read(two, 1); }), "Position beyond EOF");
  EXPECT_EQ(MessageOf([&] { map.Write(two, 1); }), "Position beyond EOF");
}

TEST(MemMapFileTest, OpeningExistingFiles) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Valid());
  EXPECT_EQ(MessageOf([&] { TMemMapFile(dir / "missing", true, 0, TMemMapFile::ReadOnly); }),
            "Failed to open or create file");
  {
    platform::File f;
    ASSERT_TRUE(f.Create(dir / "data", platform::Share::DenyNone));
    ASSERT_TRUE(f.WriteExact(0, "hello", 5));
  }
  TMemMapFile whole(dir / "data", true, 0, TMemMapFile::ReadOnly);
  EXPECT_EQ(whole.Size(), 5);
  EXPECT_EQ(whole.FileSize(), 5);
  char text[5];
  whole.Read(text, 5);
  EXPECT_EQ(std::string(text, 5), "hello");
  whole.Seek(0);
  // The read-only file opens at its exact 5 bytes, and a write fails only when a view is mapped,
  // not at Seek.
  EXPECT_EQ(MessageOf([&] { whole.Write("j", 1); }), "Failed to map view of file");
  // A read-only file cannot be mapped beyond its end.
  EXPECT_EQ(MessageOf([&] { TMemMapFile(dir / "data", true, 100, TMemMapFile::ReadOnly); }),
            "Failed to create file mapping");

  // Opened this way, the existing file accepts a write at its end, growing it to 11 bytes.
  TMemMapFile writable(dir / "data", false, 0, 2);
  writable.Seek(5);
  writable.Write(" world", 6);
  writable.Seek(0);
  char all[11];
  writable.Read(all, 11);
  EXPECT_EQ(std::string(all, 11), "hello world");
}
