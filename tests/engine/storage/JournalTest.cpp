// The rollback journal: what it saves comes back exactly, a damaged or foreign journal is never
// replayed, and a journal is recovered only once its writer is gone.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "DiskMgrTestSupport.h"
#include "engine/storage/Crc32.h"
#include "engine/storage/Journal.h"
#include "engine/storage/JournalLayout.h"
#include "engine/storage/LockCollection.h"
#include "engine/storage/LockFileLayout.h"
#include "engine/storage/LockFileName.h"

namespace {

using diskmgr_test::ErrorOf;
using diskmgr_test::OpenDatabase;
using vorfile_test::ReadFileBytes;
using vorfile_test::ScratchDir;
using vorfile_test::WriteFileBytes;

constexpr uint32_t PageSize = 4096;

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// What a commit does to the file after its journal is written: overwrites the ranges and
// appends.
void Scribble(platform::File& file, std::mt19937& rng, const std::vector<TJournal::TRange>& ranges,
              size_t grow) {
  for (const auto& r : ranges) {
    const auto junk = RandomBytes(rng, r.Count);
    ASSERT_TRUE(file.WriteExact(r.Address, junk.data(), junk.size()));
  }
  const auto tail = RandomBytes(rng, grow);
  ASSERT_TRUE(file.WriteExact(static_cast<uint64_t>(file.Size()), tail.data(), tail.size()));
}

class JournalFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 rng(7);
    FOriginal = RandomBytes(rng, 10 * PageSize + 100);
    WriteFileBytes(FPath, FOriginal);
    ASSERT_TRUE(FDatabase.Open(FPath, platform::Access::ReadWrite, platform::Share::DenyNone));
    FJournal.SetDatabaseFileName(FPath, PageSize);
  }

  ScratchDir FDir;
  std::string FPath = FDir / "data.vor";
  std::vector<uint8_t> FOriginal;
  platform::File FDatabase;
  TJournal FJournal;
};

TEST_F(JournalFile, RecoveryBringsBackEveryByteAndTheLength) {
  EXPECT_EQ(FJournal.FileName(), FDir / "data.jnl");
  EXPECT_EQ(FJournal.Inspect(FDatabase), TJournal::TState::Absent);
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    // Overlapping, touching, long (split into several records) and past the end.
    std::vector<TJournal::TRange> ranges;
    const int n = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) {
      const uint32_t address = rng() % (12 * PageSize);
      const uint32_t count = 1 + rng() % (round % 5 == 0 ? 3 * PageSize : 700);
      ranges.push_back({address, count});
    }
    FJournal.Write(FDatabase, ranges);
    EXPECT_EQ(FJournal.Inspect(FDatabase), TJournal::TState::Ours);
    std::vector<TJournal::TRange> inside;
    for (auto r : ranges) {
      if (r.Address >= FOriginal.size()) continue;
      r.Count = std::min<uint32_t>(r.Count, static_cast<uint32_t>(FOriginal.size()) - r.Address);
      inside.push_back(r);
    }
    Scribble(FDatabase, rng, inside, rng() % 3 * PageSize);
    FJournal.Recover(FDatabase);
    ASSERT_EQ(ReadFileBytes(FPath), FOriginal) << "round " << round;
    EXPECT_EQ(FJournal.Inspect(FDatabase), TJournal::TState::Inactive);
  }
  // An invalidated journal is never replayed.
  FJournal.Write(FDatabase, {{0, 100}});
  FJournal.Invalidate(true);
  Scribble(FDatabase, rng, {{0, 100}}, 0);
  const auto scribbled = ReadFileBytes(FPath);
  EXPECT_TRUE(FJournal.Recover(FDatabase).empty());
  EXPECT_EQ(ReadFileBytes(FPath), scribbled);
}

TEST_F(JournalFile, DamagedOrForeignJournalsAreNeverReplayed) {
  struct Case {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Damage;
    TJournal::TState State;
  };
  const uint32_t secondRecord = journal::HeaderSize + journal::RecordHeaderSize + 100;
  const std::vector<Case> cases = {
      {"a torn byte in the middle record",
       [&](auto& j) { j[secondRecord + journal::RecordHeaderSize + 5] ^= 1; },
       TJournal::TState::Ours},
      {"the last record cut short", [](auto& j) { j.resize(j.size() - 1); },
       TJournal::TState::Ours},
      {"a record address changed",
       [&](auto& j) { le::PutU32(j.data() + secondRecord + journal::RecAddress, 0); },
       TJournal::TState::Ours},
      {"a header byte changed", [](auto& j) { j[journal::HdrOriginalLength] ^= 1; },
       TJournal::TState::Inactive},
      {"an empty file", [](auto& j) { j.clear(); }, TJournal::TState::Inactive},
      {"another database's name",
       [](auto& j) {
         j[journal::HdrName] = 'X';
         le::PutU32(j.data() + journal::HdrCrc, Crc32(j.data(), journal::HdrCrc));
       },
       TJournal::TState::Foreign},
      {"another database of the same name (its record differs)",
       [](auto& j) {
         j[journal::HdrDatabaseRecordCrc] ^= 1;
         le::PutU32(j.data() + journal::HdrCrc, Crc32(j.data(), journal::HdrCrc));
       },
       TJournal::TState::Foreign},
      {"an older copy of this database (its fixed pages differ)",
       [](auto& j) {
         j[journal::HdrFixedPagesCrc] ^= 1;
         le::PutU32(j.data() + journal::HdrCrc, Crc32(j.data(), journal::HdrCrc));
       },
       TJournal::TState::Foreign},
      {"a database shorter than before the commit",
       [](auto& j) {
         le::PutU32(j.data() + journal::HdrOriginalLength,
                    le::GetU32(j.data() + journal::HdrOriginalLength) + (1u << 20));
         le::PutU32(j.data() + journal::HdrCrc, Crc32(j.data(), journal::HdrCrc));
       },
       TJournal::TState::Foreign},
      {"another page size",
       [](auto& j) {
         le::PutU32(j.data() + journal::HdrPageSize, 8192);
         le::PutU32(j.data() + journal::HdrCrc, Crc32(j.data(), journal::HdrCrc));
       },
       TJournal::TState::Foreign},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<TJournal::TRange> ranges = {{0, 100}, {1000, 200}, {3 * PageSize, 300}};
    FJournal.Write(FDatabase, ranges);
    FJournal.Close();
    auto bytes = ReadFileBytes(FJournal.FileName());
    c.Damage(bytes);
    WriteFileBytes(FJournal.FileName(), bytes);
    Scribble(FDatabase, rng, ranges, PageSize);
    const auto scribbled = ReadFileBytes(FPath);
    EXPECT_EQ(FJournal.Inspect(FDatabase), c.State);
    EXPECT_TRUE(FJournal.Recover(FDatabase).empty());
    EXPECT_EQ(ReadFileBytes(FPath), scribbled);
    // A damaged journal of ours is done with; another database's is left to it.
    EXPECT_EQ(FJournal.Inspect(FDatabase), c.State == TJournal::TState::Foreign
                                               ? TJournal::TState::Foreign
                                               : TJournal::TState::Inactive);
    WriteFileBytes(FPath, FOriginal);
  }
}

// A connection that dies in the middle of a commit: the journal is written and the database
// half overwritten, and the journal lock is held until the "process" is gone.
class HotJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    diskmgr_test::CreateDatabase(FPath, PageSize);
    auto dm = OpenDatabase(FPath, PageSize);
    dm->StartTransaction();
    const std::vector<uint8_t> page(PageSize, 0x11);
    dm->AllocatePages(7, 0, page.data(), 1, dbfile::UsageRecords);
    dm->Commit();
    dm->Close();
    FCommitted = ReadFileBytes(FPath);
  }
  // Saves the first pages and the length in the journal, then damages them and appends.
  void DieInACommit() {
    platform::File database;
    ASSERT_TRUE(database.Open(FPath, platform::Access::ReadWrite, platform::Share::DenyNone));
    TJournal journal;
    journal.SetDatabaseFileName(FPath, PageSize);
    journal.Write(database, {{0, 8 * PageSize}});
    std::mt19937 rng(5);
    Scribble(database, rng, {{0, 8 * PageSize}}, 2 * PageSize);
  }

  ScratchDir FDir;
  std::string FPath = FDir / "hot.vor";
  std::vector<uint8_t> FCommitted;
};

TEST_F(HotJournal, OpeningRollsItBackOnceItsWriterIsGone) {
  DieInACommit();
  {
    // The writer still holds the journal lock: its commit is not to be undone.
    platform::File lockFile;
    ASSERT_TRUE(lockFile.Open(LockFileNameFor(FPath), platform::Access::ReadWrite,
                              platform::Share::DenyNone) ||
                lockFile.Create(LockFileNameFor(FPath), platform::Share::DenyNone));
    ASSERT_TRUE(lockFile.LockRange(lockfile::JournalLockOffset, lockfile::JournalLockSize));
    auto dm = diskmgr_test::MakeDiskMgr(FPath, PageSize);
    // What it finds is damaged; whatever it raises, it must not be the journal's doing.
    try {
      dm->Open();
      EXPECT_FALSE(dm->RecoverHotJournal());
    } catch (const EVorDatabaseError&) {
    }
    EXPECT_NE(ReadFileBytes(FPath), FCommitted);
  }
  // Gone: a read-only connection refuses to read the damage, a writer mends it.
  const auto readOnly =
      ErrorOf([&] { OpenDatabase(FPath, PageSize, fmOpenRead | fmShareDenyNone); });
  EXPECT_EQ(readOnly.Code, 8449);
  EXPECT_NE(readOnly.Message.find("journal"), std::string::npos) << readOnly.Message;
  auto dm = OpenDatabase(FPath, PageSize);
  EXPECT_EQ(ReadFileBytes(FPath), FCommitted);
  EXPECT_EQ(dm->Journal().Inspect(dm->File().FileObject()), TJournal::TState::Inactive);
}

TEST_F(HotJournal, AFileReadOnlyOnDiskRefusesToOpenWithIt) {
  // No lock file tells whether its writer lives; the damage must not be read either way.
  DieInACommit();
  ASSERT_TRUE(platform::SetFileReadOnly(FPath, true));
  const auto refused =
      ErrorOf([&] { OpenDatabase(FPath, PageSize, fmOpenRead | fmShareDenyNone); });
  EXPECT_EQ(refused.Code, 8449);
  EXPECT_NE(refused.Message.find("journal"), std::string::npos) << refused.Message;
  ASSERT_TRUE(platform::SetFileReadOnly(FPath, false));
  OpenDatabase(FPath, PageSize)->Close();
  EXPECT_EQ(ReadFileBytes(FPath), FCommitted);
  // Mended, it opens read-only on disk again.
  ASSERT_TRUE(platform::SetFileReadOnly(FPath, true));
  EXPECT_FALSE(OpenDatabase(FPath, PageSize, fmOpenRead | fmShareDenyNone)->MultiUser());
  ASSERT_TRUE(platform::SetFileReadOnly(FPath, false));
}

TEST_F(HotJournal, AnOpenConnectionRollsItBackBeforeItReadsUnderALock) {
  auto dm = OpenDatabase(FPath, PageSize);
  DieInACommit();
  dm->ReadLockHeader();
  EXPECT_EQ(ReadFileBytes(FPath), FCommitted);
  dm->UnlockHeader();
}

TEST_F(HotJournal, ChangesOutsideATransactionReachTheFileWholeWhenTheLastLockGoes) {
  auto dm = OpenDatabase(FPath, PageSize);
  auto peer = OpenDatabase(FPath, PageSize);
  peer->SetLockRetryMaximum(1);
  dm->LockTable(9, lkWrite);
  EXPECT_TRUE(dm->InImplicitTransaction());
  EXPECT_FALSE(dm->InTransaction());
  const std::vector<uint8_t> page(PageSize, 0x33);
  const uint32_t address = dm->AllocatePages(9, 0, page.data(), 1, dbfile::UsageRecords);
  // The allocation gave the header lock back to its caller, but not to the peers: the map it
  // changed is not in the file yet.
  EXPECT_FALSE(dm->HeaderLocked());
  EXPECT_EQ(ReadFileBytes(FPath), FCommitted);
  EXPECT_EQ(ErrorOf([&] { peer->ReadLockHeader(); }).Code, 10249);
  // An explicit commit or rollback is not the caller's to make.
  EXPECT_EQ(ErrorOf([&] { dm->Commit(); }).Code, 10257);
  EXPECT_EQ(ErrorOf([&] { dm->Rollback(); }).Code, 10257);
  dm->UnlockTable(9);
  EXPECT_FALSE(dm->InImplicitTransaction());
  const auto bytes = ReadFileBytes(FPath);
  ASSERT_GE(bytes.size(), address + PageSize);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + address, bytes.begin() + address + PageSize),
            page);
  peer->ReadLockHeader();
  peer->UnlockHeader();
  // A transaction begun inside takes the changes over and ends them.
  dm->LockTable(9, lkWrite);
  dm->AllocatePages(9, 0, page.data(), 1, dbfile::UsageRecords);
  dm->StartTransaction();
  EXPECT_TRUE(dm->InTransaction());
  dm->Rollback();
  EXPECT_EQ(ReadFileBytes(FPath), bytes);
  peer->ReadLockHeader();
  peer->UnlockHeader();
}

TEST_F(HotJournal, CommitsLeaveNoJournalBehindAtEveryDurability) {
  for (TDurability d : {TDurability::Full, TDurability::Normal, TDurability::Off}) {
    auto dm = OpenDatabase(FPath, PageSize);
    dm->SetDurability(d);
    dm->StartTransaction();
    const std::vector<uint8_t> pages(2 * PageSize, 0x22);
    dm->AllocatePages(8, 0, pages.data(), 2, dbfile::UsageRecords);
    dm->Commit();
    EXPECT_NE(dm->Journal().Inspect(dm->File().FileObject()), TJournal::TState::Ours);
    const auto after = ReadFileBytes(FPath);
    dm->Close();
    auto reopened = OpenDatabase(FPath, PageSize);
    EXPECT_EQ(ReadFileBytes(FPath), after);
  }
}

}  // namespace
