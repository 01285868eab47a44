/*
 * Tests the File wrapper and the free file functions against real files in a scratch directory. It
 * covers positioned reads and writes, size changes, moves, identity by inode, read-only mode bits
 * and copying. Share modes are checked across handles and across child processes. Failures are
 * checked through return values and the errno kept by LastError. RunInChild returns a child's
 * code, and HeldChild reports a setup code while the child keeps running until Finish.
 */
#include "platform/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "PlatformTestDir.h"

using namespace platform;
using platform_test::HeldChild;
using platform_test::RunInChild;
using platform_test::ScratchDir;

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns only the permission bits, including set-id and sticky, so results compare with octal
// modes such as 0444.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST(FileTest, CreateWriteReadSize) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Valid());
  File f;
  ASSERT_TRUE(f.Create(dir / "a.dat", Share::Exclusive));
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(f.Path(), dir / "a.dat");
  EXPECT_EQ(f.Size(), 0);
  const char text[] = "hello, world";
  // Writing at offset 100 of an empty file extends it to 112 bytes, and the gap reads back as
  // zeros.
  EXPECT_EQ(f.WriteAt(100, text, 12), 12);
  EXPECT_EQ(f.Size(), 112);
  char buf[12] = {};
  EXPECT_TRUE(f.ReadExact(100, buf, 12));
  EXPECT_EQ(std::memcmp(buf, text, 12), 0);
  char zeros[100];
  EXPECT_TRUE(f.ReadExact(0, zeros, 100));
  for (char c : zeros) EXPECT_EQ(c, 0);
  EXPECT_TRUE(f.Flush());
  // Truncate sets an exact size. The final Truncate to 50 must still hold after Close, as the size
  // read back by name shows.
  EXPECT_TRUE(f.Truncate(50));
  EXPECT_EQ(f.Size(), 50);
  EXPECT_TRUE(f.Allocate(30));  // never shrinks
  EXPECT_EQ(f.Size(), 50);
  EXPECT_TRUE(f.Allocate(8192));
  EXPECT_EQ(f.Size(), 8192);
  EXPECT_TRUE(f.Truncate(50));
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(ReadText(dir / "a.dat").size(), 50u);
}

TEST(FileTest, CreateTruncatesExistingFile) {
  ScratchDir dir;
  WriteText(dir / "t.dat", "old contents");
  File f;
  ASSERT_TRUE(f.Create(dir / "t.dat", Share::DenyNone));
  EXPECT_EQ(f.Size(), 0);
}

// Create must not truncate a file held exclusively elsewhere. It fails with EWOULDBLOCK, and the
// old contents stay.
TEST(FileTest, CreateDoesNotTruncateAFileHeldExclusively) {
  ScratchDir dir;
  WriteText(dir / "t.dat", "keep me");
  File holder;
  ASSERT_TRUE(holder.Open(dir / "t.dat", Access::ReadWrite, Share::Exclusive));
  File f;
  EXPECT_FALSE(f.Create(dir / "t.dat", Share::DenyNone));
  EXPECT_EQ(f.LastError(), EWOULDBLOCK);
  EXPECT_EQ(ReadText(dir / "t.dat"), "keep me");
}

TEST(FileTest, OpenMissingFileFails) {
  ScratchDir dir;
  File f;
  EXPECT_FALSE(f.Open(dir / "missing", Access::Read, Share::DenyNone));
  EXPECT_EQ(f.LastError(), ENOENT);
  EXPECT_FALSE(f.IsOpen());
}

TEST(FileTest, OpenDirectoryOrNamedPipeFails) {
  ScratchDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A pipe without a writer would block a plain open forever.
  for (const std::string& path : {dir.Path(), fifo}) {
    for (Access access : {Access::Read, Access::Write, Access::ReadWrite}) {
      File f;
      EXPECT_FALSE(f.Open(path, access, Share::DenyNone)) << path;
      EXPECT_FALSE(f.IsOpen());
    }
  }
}

TEST(FileTest, ReadExactAtEndOfFileIsShort) {
  ScratchDir dir;
  WriteText(dir / "s.dat", "0123456789");
  File f;
  ASSERT_TRUE(f.Open(dir / "s.dat", Access::Read, Share::DenyNone));
  char buf[16] = {};
  // ReadAt returns a short count: 6 bytes from offset 4 of a 10-byte file, and 0 at the end.
  // ReadExact fails on any shortfall and sets LastError, but a zero-length ReadExact succeeds even
  // at the end.
  EXPECT_EQ(f.ReadAt(4, buf, 16), 6);
  EXPECT_EQ(std::string(buf, 6), "456789");
  EXPECT_FALSE(f.ReadExact(4, buf, 16));
  EXPECT_NE(f.LastError(), 0);
  EXPECT_EQ(f.ReadAt(10, buf, 4), 0);
  EXPECT_FALSE(f.ReadExact(10, buf, 1));
  EXPECT_FALSE(f.ReadExact(1000, buf, 1));
  EXPECT_TRUE(f.ReadExact(0, buf, 10));
  EXPECT_TRUE(f.ReadExact(10, buf, 0));
}

TEST(FileTest, WriteThroughReadOnlyHandleFails) {
  ScratchDir dir;
  WriteText(dir / "r.dat", "abc");
  File f;
  ASSERT_TRUE(f.Open(dir / "r.dat", Access::Read, Share::DenyNone));
  // Writing through a read-only handle returns -1 with EBADF, and WriteExact reports the same
  // failure as false.
  EXPECT_EQ(f.WriteAt(0, "x", 1), -1);
  EXPECT_EQ(f.LastError(), EBADF);
  EXPECT_FALSE(f.WriteExact(0, "x", 1));
}

TEST(FileTest, LargeTransfer) {
  ScratchDir dir;
  File f;
  ASSERT_TRUE(f.Create(dir / "big.dat", Share::Exclusive));
  // Over 3 MiB starting at an odd offset. The pattern changes from byte to byte, so a misplaced or
  // repeated chunk fails the comparison.
  std::vector<unsigned char> data(3 * 1024 * 1024 + 17);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);
  ASSERT_TRUE(f.WriteExact(5, data.data(), data.size()));
  std::vector<unsigned char> back(data.size());
  ASSERT_TRUE(f.ReadExact(5, back.data(), back.size()));
  EXPECT_EQ(back, data);
}

TEST(FileTest, OperationsOnClosedHandleFail) {
  File f;
  char c;
  // A default File holds no handle. Every operation fails with -1, false or an empty FileId, and
  // LastError is EBADF.
  EXPECT_EQ(f.ReadAt(0, &c, 1), -1);
  EXPECT_EQ(f.LastError(), EBADF);
  EXPECT_EQ(f.Size(), -1);
  EXPECT_FALSE(f.Truncate(0));
  EXPECT_FALSE(f.Allocate(10));
  EXPECT_FALSE(f.Flush());
  EXPECT_FALSE(f.LockRange(0, 1));
  EXPECT_EQ(f.Identity(), FileId{});
}

TEST(FileTest, MoveTransfersTheHandle) {
  ScratchDir dir;
  File a;
  ASSERT_TRUE(a.Create(dir / "m.dat", Share::Exclusive));
  int fd = a.Handle();
  // A move hands over the descriptor and the path and leaves the source closed, so only one object
  // owns the handle.
  File b(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(b.Handle(), fd);
  EXPECT_EQ(b.Path(), dir / "m.dat");
  File c;
  c = std::move(b);
  EXPECT_FALSE(b.IsOpen());
  EXPECT_EQ(c.Handle(), fd);
  EXPECT_TRUE(c.WriteExact(0, "x", 1));
}

TEST(FileTest, IdentityMatchesTheName) {
  ScratchDir dir;
  File f;
  ASSERT_TRUE(f.Create(dir / "i.dat", Share::DenyNone));
  FileId byHandle = f.Identity();
  FileId byName;
  ASSERT_TRUE(FileIdentity(dir / "i.dat", byName));
  EXPECT_EQ(byHandle, byName);
  // A real file has a nonzero inode.
  EXPECT_NE(byHandle.Inode, 0u);
  // Replaced under the same name: no longer the file the handle has open.
  ASSERT_TRUE(DeleteFile(dir / "i.dat"));
  EXPECT_FALSE(FileIdentity(dir / "i.dat", byName));
  WriteText(dir / "i.dat", "new");
  ASSERT_TRUE(FileIdentity(dir / "i.dat", byName));
  EXPECT_NE(byHandle, byName);
}

// --- share modes ---

TEST(FileShareTest, ExclusiveOpenFailsWhileAnotherHandleIsOpen) {
  ScratchDir dir;
  WriteText(dir / "x.dat", "data");
  File shared;
  ASSERT_TRUE(shared.Open(dir / "x.dat", Access::Read, Share::DenyNone));
  File excl;
  EXPECT_FALSE(excl.Open(dir / "x.dat", Access::ReadWrite, Share::Exclusive));
  EXPECT_EQ(excl.LastError(), EWOULDBLOCK);
  // A failed Open leaves the object closed, with Handle -1.
  EXPECT_FALSE(excl.IsOpen());
  EXPECT_EQ(excl.Handle(), -1);
  shared.Close();
  EXPECT_TRUE(excl.Open(dir / "x.dat", Access::ReadWrite, Share::Exclusive));
}

TEST(FileShareTest, SharedOpensCoexist) {
  ScratchDir dir;
  WriteText(dir / "x.dat", "data");
  File a, b, c;
  EXPECT_TRUE(a.Open(dir / "x.dat", Access::Read, Share::DenyNone));
  // These three share modes coexist on one file, unlike Exclusive, which conflicts with any other
  // open.
  EXPECT_TRUE(b.Open(dir / "x.dat", Access::ReadWrite, Share::DenyWrite));
  EXPECT_TRUE(c.Open(dir / "x.dat", Access::Write, Share::DenyRead));
}

TEST(FileShareTest, SharedOpenFailsWhileExclusiveIsHeld) {
  ScratchDir dir;
  WriteText(dir / "x.dat", "data");
  File excl;
  ASSERT_TRUE(excl.Open(dir / "x.dat", Access::ReadWrite, Share::Exclusive));
  // While an exclusive handle is held, every share mode is refused, even for reading, and each
  // reports EWOULDBLOCK.
  for (Share share : {Share::DenyNone, Share::DenyWrite, Share::DenyRead, Share::Exclusive}) {
    File other;
    EXPECT_FALSE(other.Open(dir / "x.dat", Access::Read, share));
    EXPECT_EQ(other.LastError(), EWOULDBLOCK);
  }
  excl.Close();
  File other;
  EXPECT_TRUE(other.Open(dir / "x.dat", Access::Read, Share::DenyNone));
}

TEST(FileShareTest, ExclusiveOpenFailsWhileAnotherProcessHasTheFileOpen) {
  ScratchDir dir;
  const std::string path = dir / "p.dat";
  WriteText(path, "data");
  {
    HeldChild child([&] {
      static File held;  // stays open until the child exits
      return held.Open(path, Access::Read, Share::DenyNone) ? 0 : 1;
    });
    // SetupCode arrives while the child still holds the file, so the parent's exclusive open falls
    // between setup and Finish.
    ASSERT_EQ(child.SetupCode(), 0);
    File excl;
    EXPECT_FALSE(excl.Open(path, Access::ReadWrite, Share::Exclusive));
    EXPECT_EQ(excl.LastError(), EWOULDBLOCK);
    EXPECT_EQ(child.Finish(), 0);
  }
  File excl;
  EXPECT_TRUE(excl.Open(path, Access::ReadWrite, Share::Exclusive));
}

TEST(FileShareTest, AnotherProcessCannotOpenAFileHeldExclusively) {
  ScratchDir dir;
  const std::string path = dir / "p.dat";
  WriteText(path, "data");
  File excl;
  ASSERT_TRUE(excl.Open(path, Access::ReadWrite, Share::Exclusive));
  // The child's return code encodes the outcome: 0 when its open fails with EWOULDBLOCK, 1 if it
  // opens, and 2 for another error.
  int code = RunInChild([&] {
    File f;
    if (f.Open(path, Access::Read, Share::DenyNone)) return 1;
    return f.LastError() == EWOULDBLOCK ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  excl.Close();
  code = RunInChild([&] {
    File f;
    return f.Open(path, Access::Read, Share::DenyNone) ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

// --- free functions ---

TEST(FileFunctionsTest, FileExists) {
  ScratchDir dir;
  EXPECT_FALSE(FileExists(dir / "e.dat"));
  WriteText(dir / "e.dat", "");
  EXPECT_TRUE(FileExists(dir / "e.dat"));
  EXPECT_FALSE(FileExists(dir.Path()));  // a directory is not a file
  EXPECT_TRUE(DeleteFile(dir / "e.dat"));
  EXPECT_FALSE(FileExists(dir / "e.dat"));
  // DeleteFile returns false when there is nothing to delete.
  EXPECT_FALSE(DeleteFile(dir / "e.dat"));
}

TEST(FileFunctionsTest, ReadOnlyByModeBits) {
  ScratchDir dir;
  const std::string path = dir / "ro.dat";
  WriteText(path, "x");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  // A file counts as read-only only when no write bit is set: 0644 is writable and 0444 is
  // read-only.
  EXPECT_FALSE(FileIsReadOnly(path));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_TRUE(FileIsReadOnly(path));
  ASSERT_EQ(::chmod(path.c_str(), 0464), 0);  // a group write bit: not read-only
  EXPECT_FALSE(FileIsReadOnly(path));

  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  // Setting read-only clears every write bit, turning 0664 into 0444. Clearing it restores only
  // the owner's write bit, giving 0644 rather than 0664.
  EXPECT_TRUE(SetFileReadOnly(path, true));
  EXPECT_EQ(ModeOf(path), 0444u);
  EXPECT_TRUE(FileIsReadOnly(path));
  EXPECT_TRUE(SetFileReadOnly(path, false));
  EXPECT_EQ(ModeOf(path), 0644u);
  EXPECT_FALSE(FileIsReadOnly(path));

  // A missing path reads as not read-only, and setting its mode fails.
  EXPECT_FALSE(FileIsReadOnly(dir / "missing"));
  EXPECT_FALSE(SetFileReadOnly(dir / "missing", true));
}

TEST(FileFunctionsTest, CopyFile) {
  ScratchDir dir;
  const std::string src = dir / "src.dat", dst = dir / "dst.dat";
  std::string contents(200000, '\0');
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i % 251);
  WriteText(src, contents);
  ASSERT_EQ(::chmod(src.c_str(), 0640), 0);

  // The copy keeps both the bytes and the source's mode, 0640.
  EXPECT_TRUE(CopyFile(src, dst, true));
  EXPECT_EQ(ReadText(dst), contents);
  EXPECT_EQ(ModeOf(dst), 0640u);

  // failIfExists refuses an existing target and leaves it alone.
  WriteText(dst, "other");
  // errno is cleared first, so EEXIST can only come from this call.
  errno = 0;
  EXPECT_FALSE(CopyFile(src, dst, true));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadText(dst), "other");

  // Without it the target is replaced (a shorter source leaves nothing behind).
  WriteText(dst, std::string(300000, 'z'));
  EXPECT_TRUE(CopyFile(src, dst, false));
  EXPECT_EQ(ReadText(dst), contents);

  // A missing source fails without creating the target.
  EXPECT_FALSE(CopyFile(dir / "missing", dir / "x.dat", false));
  EXPECT_FALSE(FileExists(dir / "x.dat"));
  // Never onto itself.
  EXPECT_FALSE(CopyFile(src, src, false));
  EXPECT_EQ(ReadText(src), contents);
}

TEST(FileFunctionsTest, CopyOfReadOnlyFileIsReadOnly) {
  ScratchDir dir;
  const std::string src = dir / "src.dat", dst = dir / "dst.dat";
  WriteText(src, "read only");
  ASSERT_TRUE(SetFileReadOnly(src, true));
  // A read-only source gives a read-only copy, since the mode travels with the bytes.
  EXPECT_TRUE(CopyFile(src, dst, true));
  EXPECT_EQ(ReadText(dst), "read only");
  EXPECT_TRUE(FileIsReadOnly(dst));
}
