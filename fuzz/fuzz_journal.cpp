// Journal files from the fuzzer, inspected and recovered against a database file. The first
// byte picks the form: even, the rest of the input is the whole journal; odd, it is a list of
// (position, byte) edits and an optional cut applied to a sound journal of a real commit, which
// reaches the record checks far more often than raw bytes do.
//
// Beyond "no crash": recovery either raises the engine's error or leaves no valid journal
// behind (a journal of another database excepted, which is left alone).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/Journal.h"
#include "engine/storage/VorErrors.h"
#include "platform/File.h"

namespace {

constexpr uint32_t PageSize = 4096;
constexpr uint32_t DatabaseBytes = 6 * PageSize + 100;

struct TScratch {
  TScratch() {
    char pattern[] = "/tmp/ox-fuzz-journal-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    Dir = pattern;
    Database = Dir + "/data.vor";
  }
  ~TScratch() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  std::string Dir, Database;
};

TScratch& Scratch() {
  static TScratch scratch;
  return scratch;
}

std::vector<uint8_t> Pattern(uint32_t size, uint8_t salt) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + salt);
  return bytes;
}

void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  platform::File f;
  if (!f.Create(path, platform::Share::DenyNone) ||
      (!bytes.empty() && !f.WriteExact(0, bytes.data(), bytes.size())))
    std::abort();
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
  platform::File f;
  std::vector<uint8_t> bytes;
  if (!f.Open(path, platform::Access::Read, platform::Share::DenyNone)) return bytes;
  const int64_t size = f.Size();
  if (size < 0) std::abort();
  bytes.resize(static_cast<size_t>(size));
  if (!bytes.empty() && !f.ReadExact(0, bytes.data(), bytes.size())) std::abort();
  return bytes;
}

// A journal of a real commit over a few ranges, made once.
const std::vector<uint8_t>& SoundJournal() {
  static const std::vector<uint8_t> journal = [] {
    WriteWhole(Scratch().Database, Pattern(DatabaseBytes, 1));
    platform::File db;
    if (!db.Open(Scratch().Database, platform::Access::ReadWrite, platform::Share::DenyNone))
      std::abort();
    TJournal j;
    j.SetDatabaseFileName(Scratch().Database, PageSize);
    j.Write(db, {{0, 100}, {PageSize, PageSize}, {3 * PageSize + 10, 2 * PageSize}});
    return ReadWhole(j.FileName());
  }();
  return journal;
}

std::vector<uint8_t> JournalFrom(const uint8_t* data, size_t size) {
  if ((data[0] & 1) == 0) return std::vector<uint8_t>(data + 1, data + size);
  std::vector<uint8_t> j = SoundJournal();
  size_t i = 1;
  if (size >= 4 && (data[1] & 1) != 0) {
    j.resize((static_cast<size_t>(data[2]) << 8 | data[3]) % (j.size() + 1));
    i = 4;
  }
  for (; i + 2 < size && !j.empty(); i += 3)
    j[(static_cast<size_t>(data[i]) << 8 | data[i + 1]) * 7 % j.size()] = data[i + 2];
  return j;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> journalBytes = JournalFrom(data, size);
  // The database as a commit left it: changed bytes and a longer file.
  WriteWhole(Scratch().Database, Pattern(DatabaseBytes + PageSize, 2));
  TJournal journal;
  journal.SetDatabaseFileName(Scratch().Database, PageSize);
  WriteWhole(journal.FileName(), journalBytes);

  platform::File db;
  if (!db.Open(Scratch().Database, platform::Access::ReadWrite, platform::Share::DenyNone))
    std::abort();
  try {
    // A journal of another database is left alone; any other is spent by recovery.
    if (journal.Inspect(db) == TJournal::TState::Foreign) return 0;
    journal.Recover(db);
  } catch (const EVorDatabaseError&) {
    return 0;
  }
  if (journal.HeaderValid()) {
    std::fprintf(stderr, "a valid journal is left after recovery\n");
    std::abort();
  }
  return 0;
}
