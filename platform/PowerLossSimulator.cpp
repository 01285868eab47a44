/*
 * Models each watched file as a name bound to an inode: the bytes as of the inode's last sync plus
 * the changes since. Meanwhile the real file takes every change. Each observer callback counts the
 * change through PowerOn and fails once the loss point is passed. Sync folds an inode's pending
 * changes into its synced bytes, and SyncDirectory makes the current bindings the synced ones.
 * Outcome draws a random post-loss state from this model; LayAnotherOutcome only writes that state
 * to disk, while Reboot writes it and also makes it the new synced baseline.
 */
#include "platform/PowerLossSimulator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <utility>

namespace platform {

namespace {

// The whole file, or nothing when it does not exist.
std::shared_ptr<std::vector<uint8_t>> ReadWhole(const std::string& path) {
  // An interrupted read is retried; any other error, or end of file, ends the loop.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t r = ::read(fd, chunk, sizeof chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    bytes->insert(bytes->end(), chunk, chunk + r);
  }
  ::close(fd);
  return bytes;
}

// Overwrites in place and cuts the rest: a truncation to zero would make ext4 flush the file
// on close, at the price of a sync.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  // The result is true only if every byte went out and the cut succeeded.
  const bool ok = done == bytes.size() && ::ftruncate(fd, static_cast<off_t>(done)) == 0;
  ::close(fd);
  return ok;
}

void Apply(std::vector<uint8_t>& bytes, uint64_t offset, const uint8_t* data, size_t n) {
  // Growing fills the gap with zeros: with 10 bytes, a 4-byte write at offset 20 gives 24 bytes,
  // with bytes 10 to 19 zero.
  if (bytes.size() < offset + n) bytes.resize(offset + n, 0);
  std::memcpy(bytes.data() + offset, data, n);
}

}  // namespace

PowerLossSimulator::PowerLossSimulator(std::string directory, uint64_t seed)
    : FDirectory(std::move(directory)), FRandom(seed) {
  // The previous observer is kept only to be put back; these callbacks do not forward changes to
  // it.
  FPrevious = SetFileChangeObserver(this);
}

PowerLossSimulator::~PowerLossSimulator() {
  SetFileChangeObserver(FPrevious);
}

void PowerLossSimulator::LoseAfter(uint64_t changes) {
  // With 5 changes made, LoseAfter(2) sets the mark to 7: the 6th and 7th changes pass and the 8th
  // fails.
  FLossAt = FChanges + changes;
}

bool PowerLossSimulator::Watched(const std::string& path) const {
  // Only direct children count: "dir/a" is watched, but "dir/sub/a" and "dir/" itself are not.
  return path.size() > FDirectory.size() && path.compare(0, FDirectory.size(), FDirectory) == 0 &&
         path.find('/', FDirectory.size()) == std::string::npos;
}

PowerLossSimulator::Name& PowerLossSimulator::Track(const std::string& path) {
  auto it = FNames.find(path);
  if (it != FNames.end()) return it->second;
  Name name;
  // A file seen for the first time counts as synced by both name and contents. A missing file
  // leaves both pointers null.
  if (auto bytes = ReadWhole(path)) {
    name.Synced = std::make_shared<Inode>();
    name.Synced->Synced = std::move(*bytes);
    name.Current = name.Synced;
  }
  return FNames.emplace(path, std::move(name)).first->second;
}

bool PowerLossSimulator::PowerOn() {
  if (FLost) return false;
  // The count is compared before it is incremented. Once the power is lost, no further change is
  // counted.
  if (FChanges++ >= FLossAt) FLost = true;
  return !FLost;
}

ChangeAction PowerLossSimulator::Create(const std::string& path) {
  if (!Watched(path)) return ChangeAction::Proceed;
  Name& name = Track(path);
  // Tracking before the power check records the file's prior state even when this change fails.
  if (!PowerOn()) return ChangeAction::Fail;
  // Creating an existing name keeps its inode and pending changes.
  if (!name.Current) name.Current = std::make_shared<Inode>();
  return ChangeAction::Proceed;
}

ChangeAction PowerLossSimulator::Write(const std::string& path, uint64_t offset, const void* data,
                                       size_t n) {
  if (!Watched(path)) return ChangeAction::Proceed;
  Name& name = Track(path);
  if (!PowerOn()) return ChangeAction::Fail;
  if (!name.Current) name.Current = std::make_shared<Inode>();
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The write is only queued in the model; returning Proceed lets the real file take it at once.
  name.Current->Pending.push_back({true, offset, std::vector<uint8_t>(bytes, bytes + n)});
  return ChangeAction::Proceed;
}

ChangeAction PowerLossSimulator::Resize(const std::string& path, uint64_t size) {
  if (!Watched(path)) return ChangeAction::Proceed;
  Name& name = Track(path);
  if (!PowerOn()) return ChangeAction::Fail;
  if (!name.Current) name.Current = std::make_shared<Inode>();
  name.Current->Pending.push_back({false, size, {}});
  return ChangeAction::Proceed;
}

ChangeAction PowerLossSimulator::Sync(const std::string& path) {
  if (!Watched(path)) return ChangeAction::Proceed;
  Name& name = Track(path);
  if (!PowerOn()) return ChangeAction::Fail;
  if (Inode* inode = name.Current.get()) {
    for (const Change& change : inode->Pending) {
      if (change.IsWrite) {
        Apply(inode->Synced, change.Offset, change.Data.data(), change.Data.size());
      } else {
        // A resize replays as truncation or zero extension, in queue order with the writes.
        inode->Synced.resize(change.Offset, 0);
      }
    }
    inode->Pending.clear();
  }
  // The real file already holds every change; only the model needed to know.
  return ChangeAction::Skip;
}

ChangeAction PowerLossSimulator::SyncDirectory(const std::string& directory) {
  if (directory != FDirectory) return ChangeAction::Proceed;
  if (!PowerOn()) return ChangeAction::Fail;
  // Only the bindings are synced: changes still pending on an inode stay pending.
  for (auto& [path, name] : FNames) name.Synced = name.Current;
  return ChangeAction::Skip;
}

ChangeAction PowerLossSimulator::Remove(const std::string& path) {
  if (!Watched(path)) return ChangeAction::Proceed;
  Name& name = Track(path);
  if (!PowerOn()) return ChangeAction::Fail;
  // Only the current binding is dropped. The synced pointer keeps the inode, so the file can come
  // back after a loss.
  name.Current = nullptr;
  return ChangeAction::Proceed;
}

void PowerLossSimulator::ApplyWrite(std::vector<uint8_t>& bytes, const Change& change, bool torn) {
  const uint64_t end = change.Offset + change.Data.size();
  if (!torn) {
    Apply(bytes, change.Offset, change.Data.data(), change.Data.size());
    return;
  }
  // The size may reach the disk without the sectors that fill it.
  if (bytes.size() < end) bytes.resize(end, 0);
  // Sectors align to absolute file offsets: a 700-byte write at offset 300 (end 1000) covers the
  // sectors at 0 and 512, copying 212 and 488 bytes, each on a coin flip.
  for (uint64_t sector = change.Offset / SectorSize * SectorSize; sector < end;
       sector += SectorSize) {
    if (FRandom() % 2 == 0) continue;
    const uint64_t from = std::max(sector, change.Offset);
    const uint64_t to = std::min(sector + SectorSize, end);
    std::memcpy(bytes.data() + from, change.Data.data() + (from - change.Offset), to - from);
  }
}

std::vector<uint8_t> PowerLossSimulator::Survivor(const Inode& inode) {
  std::vector<uint8_t> bytes = inode.Synced;
  if (inode.Pending.empty()) return bytes;
  // Losses range from "nothing arrived" to "everything arrived in order".
  static constexpr uint32_t KeepPercent[] = {0, 25, 50, 75, 100};
  // keep is the percent chance that each pending change survives. It is drawn once per inode per
  // loss.
  const uint32_t keep = KeepPercent[FRandom() % 5];
  const bool inOrder = FRandom() % 3 == 0;
  // Half the losses tear nothing; in the others, about 30 percent of kept writes are torn.
  const uint32_t tearPercent = FRandom() % 2 == 0 ? 0 : 30;
  std::vector<size_t> order(inode.Pending.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (!inOrder) {
    std::shuffle(order.begin(), order.end(), FRandom);
    // Shuffling a single change is not counted as a reordering.
    if (order.size() > 1) ++FStats.Reordered;
  }
  for (const size_t i : order) {
    const Change& change = inode.Pending[i];
    // Dropped resizes are left out of the statistics.
    if (FRandom() % 100 >= keep) {
      if (change.IsWrite) ++FStats.WritesDropped;
      continue;
    }
    if (!change.IsWrite) {
      // A kept resize truncates or zero-extends whatever the changes applied before it left.
      bytes.resize(change.Offset, 0);
      continue;
    }
    const bool torn = FRandom() % 100 < tearPercent;
    if (torn) ++FStats.WritesTorn;
    ++FStats.WritesKept;
    ApplyWrite(bytes, change, torn);
  }
  return bytes;
}

std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> PowerLossSimulator::Outcome() {
  ++FStats.Losses;
  std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> outcome;
  for (auto& [path, name] : FNames) {
    std::shared_ptr<Inode> survivor = name.Current;
    // When the binding changed since the directory's sync, a coin decides whether the old or the
    // new one survives.
    if (name.Synced != name.Current && FRandom() % 2 == 0) {
      survivor = name.Synced;
      ++FStats.NamesUndone;
    }
    // With no surviving inode, the file does not exist after the loss.
    if (!survivor) {
      outcome.emplace(path, nullptr);
      continue;
    }
    // A file whose name did not survive may still come back: with what it last synced.
    outcome.emplace(path, std::make_shared<std::vector<uint8_t>>(
                              survivor == name.Current ? Survivor(*survivor) : survivor->Synced));
  }
  return outcome;
}

void PowerLossSimulator::LayAnotherOutcome() {
  // Each call draws afresh from the unchanged model and counts another loss in the statistics.
  for (const auto& [path, bytes] : Outcome()) {
    if (bytes) {
      WriteWhole(path, *bytes);
    } else {
      ::unlink(path.c_str());
    }
  }
}

void PowerLossSimulator::Reboot() {
  for (auto& [path, bytes] : Outcome()) {
    // Every name in the outcome came from FNames, so operator[] finds an existing entry.
    Name& name = FNames[path];
    if (!bytes) {
      ::unlink(path.c_str());
      // A vanished file is remembered as absent, with both pointers null.
      name = Name{};
      continue;
    }
    WriteWhole(path, *bytes);
    // The surviving bytes become a fresh inode with nothing pending, shared by the synced and the
    // current binding.
    auto inode = std::make_shared<Inode>();
    inode->Synced = std::move(*bytes);
    name.Synced = inode;
    name.Current = inode;
  }
  // Counting restarts, and no loss is scheduled until LoseAfter or LoseNow is called.
  FChanges = 0;
  FLossAt = UINT64_MAX;
  FLost = false;
}

}  // namespace platform
