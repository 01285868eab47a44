// A disk that can lose power, for tests: installed as the process's file change observer, it
// lets every change to the files of one directory reach the real file at once (so the process
// sees what it wrote), and keeps aside what a machine would be sure to find after a power
// loss: the contents as of each file's last sync and the names as of the directory's last
// sync. After LoseNow() (or a set number of changes) every further change fails with EIO, as
// on a dead machine; Reboot() then rewrites the real files as the machine might find them:
//
// - a file keeps its synced contents; each change since its last sync (a write or a resize)
//   is kept or dropped at random, the kept ones applied in a random order, and a kept write
//   may be torn: only some of its 512-byte sectors arrive (a sector arrives whole or not);
// - a file created or deleted since its directory's last sync may or may not exist (a file
//   that comes back has its last synced contents);
// - everything found counts as synced again, and changes succeed again.
//
// Files outside the directory are left alone. A file is first seen by its first change (or
// sync): whatever it held then counts as synced. Renames and hard links are not modelled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/File.h"

namespace platform {

class PowerLossSimulator : public FileChangeObserver {
 public:
  static constexpr uint32_t SectorSize = 512;

  // directory ends with "/". Installs itself; the destructor puts the previous observer back.
  PowerLossSimulator(std::string directory, uint64_t seed);
  ~PowerLossSimulator() override;
  PowerLossSimulator(const PowerLossSimulator&) = delete;
  PowerLossSimulator& operator=(const PowerLossSimulator&) = delete;

  // The power fails instead of the change counted `changes` from now (0: the next one).
  void LoseAfter(uint64_t changes);
  void LoseNow() { FLost = true; }
  bool PowerLost() const { return FLost; }
  // Changes (creates, writes, resizes, syncs, deletes) in the directory since the last reboot.
  uint64_t Changes() const { return FChanges; }
  // Every open handle on the directory's files must be closed first.
  void Reboot();
  // Rewrites the real files as another outcome of the same loss might leave them, drawn
  // afresh each time; the model stays as it was at the loss, and Reboot still ends it. Lets
  // one run of a writer be checked against many losses. Handles as for Reboot.
  void LayAnotherOutcome();

  struct Statistics {
    uint64_t Losses = 0;
    uint64_t WritesKept = 0;
    uint64_t WritesDropped = 0;
    uint64_t WritesTorn = 0;
    uint64_t Reordered = 0;    // losses that applied a file's kept changes out of order
    uint64_t NamesUndone = 0;  // files created or deleted whose change did not survive
  };
  const Statistics& Stats() const { return FStats; }

  ChangeAction Create(const std::string& path) override;
  ChangeAction Write(const std::string& path, uint64_t offset, const void* data, size_t n) override;
  ChangeAction Resize(const std::string& path, uint64_t size) override;
  ChangeAction Sync(const std::string& path) override;
  ChangeAction SyncDirectory(const std::string& directory) override;
  ChangeAction Remove(const std::string& path) override;

 private:
  struct Change {
    bool IsWrite = true;
    uint64_t Offset = 0;  // a write's offset, or a resize's size
    std::vector<uint8_t> Data;
  };
  // One file's contents: as last synced, and the changes since.
  struct Inode {
    std::vector<uint8_t> Synced;
    std::vector<Change> Pending;
  };
  // What a name refers to after the directory's last sync, and now (nullptr: no file).
  struct Name {
    std::shared_ptr<Inode> Synced;
    std::shared_ptr<Inode> Current;
  };

  bool Watched(const std::string& path) const;
  // The name's entry, reading the file as synced on first sight.
  Name& Track(const std::string& path);
  // Counts a change and tells whether the power is still on for it.
  bool PowerOn();
  std::vector<uint8_t> Survivor(const Inode& inode);
  // What each name holds after a loss drawn now (nullptr: the file is gone).
  std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> Outcome();
  void ApplyWrite(std::vector<uint8_t>& bytes, const Change& change, bool torn);

  std::string FDirectory;
  std::mt19937_64 FRandom;
  std::map<std::string, Name> FNames;
  FileChangeObserver* FPrevious = nullptr;
  uint64_t FChanges = 0;
  uint64_t FLossAt = UINT64_MAX;
  bool FLost = false;
  Statistics FStats;
};

}  // namespace platform
