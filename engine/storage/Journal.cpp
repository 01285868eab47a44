/*
 * Implements TJournal. Write reads the database's bytes for the given ranges and builds the whole
 * journal (a header plus CRC-checked records under a fresh nonce) in memory, then writes and syncs
 * it in one go. Invalidate zeroes the header. Inspect and Recover read the header, walk the
 * records with ForEachRecord to check them, and ask Matches whether the database is the one the
 * journal was written for; only then does Recover write any bytes back. Every operation starts
 * with OpenCurrent, so the handle follows whatever file the name refers to at that moment.
 */
#include "engine/storage/Journal.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/storage/Crc32.h"
#include "engine/storage/DatabaseFileLayout.h"
#include "engine/storage/JournalLayout.h"
#include "engine/storage/LittleEndian.h"
#include "engine/storage/LockFileName.h"
#include "engine/storage/VorErrors.h"
#include "platform/SystemInfo.h"

namespace {

// Only '/' counts as a separator, and a path without one is returned whole: "dir/ox.vor" gives
// "ox.vor".
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The CRC runs over a 16-byte little-endian head (nonce, address, length) and then the data.
// Because the nonce is included, an intact record left from an earlier commit fails the check
// under the current header's nonce.
uint32_t RecordCrc(uint64_t nonce, uint32_t address, uint32_t length, const uint8_t* data) {
  uint8_t head[16];
  le::PutU64(head, nonce);
  le::PutU32(head + 8, address);
  le::PutU32(head + 12, length);
  return Crc32Continue(Crc32Continue(0, head, sizeof head), data, length);
}

// Sorted, overlapping and touching ranges joined, everything at or past `limit` cut off.
std::vector<TJournal::TRange> Normalize(std::vector<TJournal::TRange> ranges, uint64_t limit) {
  // Example: {100,50}, {140,20}, {160,10} and {300,0} with limit 165. Sorting merges 100..150 with
  // 140..160, and 160..170 touches (a <= to), giving 100..170. The zero-count range is skipped,
  // and clipping yields {100,65}.
  std::sort(ranges.begin(), ranges.end(),
            [](const auto& a, const auto& b) { return a.Address < b.Address; });
  std::vector<TJournal::TRange> result;
  uint64_t from = 0, to = 0;
  bool open = false;
  auto flush = [&] {
    if (!open) return;
    // A range lying wholly at or past the limit has end <= from and is dropped.
    const uint64_t end = std::min(to, limit);
    if (end > from) {
      result.push_back({static_cast<uint32_t>(from), static_cast<uint32_t>(end - from)});
    }
    open = false;
  };
  for (const auto& r : ranges) {
    if (r.Count == 0) continue;
    const uint64_t a = r.Address, e = uint64_t{r.Address} + r.Count;
    if (open && a <= to) {
      to = std::max(to, e);
      continue;
    }
    flush();
    from = a;
    to = e;
    open = true;
  }
  flush();
  return result;
}

}  // namespace

TJournal::TJournal() {
  std::random_device device;
  const auto now =
      static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  // The seed is the clock count XORed with two 32-bit random_device draws, one shifted into the
  // high half.
  FRandom.seed(now ^ (uint64_t{device()} << 32) ^ device());
}

void TJournal::SetDatabaseFileName(const std::string& databaseFileName, uint32_t pageSize) {
  FFile.Close();
  // An empty database name leaves the journal name empty, so Configured() is false.
  FFileName = databaseFileName.empty() ? std::string() : JournalFileNameFor(databaseFileName);
  FDatabaseName = BaseName(databaseFileName);
  // Long names keep their last MaxNameLength characters. That is exactly what the header stores,
  // so the comparisons in Inspect and Recover see the same string.
  if (FDatabaseName.size() > journal::MaxNameLength) {
    FDatabaseName = FDatabaseName.substr(FDatabaseName.size() - journal::MaxNameLength);
  }
  FPageSize = pageSize;
}

void TJournal::Fail(int code, const char* context, const std::string& what) {
  RaiseDatabaseError(code, context, what + " (" + FFileName + ")");
}

bool TJournal::OpenCurrent(bool forWriting) {
  platform::FileId now;
  // The name is checked before the open handle, so a deleted journal is noticed even while a
  // handle to the old file is still open.
  if (!platform::FileIdentity(FFileName, now)) {
    FFile.Close();
    return false;
  }
  // An open handle is reused only when the file identity is unchanged. When writing is needed, it
  // must also have been opened writable; a read-only handle is reopened.
  if (FFile.IsOpen() && now == FIdentity && (FWritable || !forWriting)) return true;
  FFile.Close();
  if (!FFile.Open(FFileName, forWriting ? platform::Access::ReadWrite : platform::Access::Read,
                  platform::Share::DenyNone)) {
    return false;
  }
  FWritable = forWriting;
  FIdentity = FFile.Identity();
  return true;
}

bool TJournal::ReadHeader(THeader& header) {
  uint8_t h[journal::HeaderSize];
  // Checks run in order: a full 512-byte read, the magic, the CRC of bytes 0..507, the version and
  // header size, then the name length. A zeroed header from Invalidate already fails at the magic.
  if (!FFile.ReadExact(0, h, sizeof h)) return false;
  if (std::memcmp(h + journal::HdrMagic, journal::Magic, sizeof journal::Magic) != 0) return false;
  if (le::GetU32(h + journal::HdrCrc) != Crc32(h, journal::HdrCrc)) return false;
  if (le::GetU32(h + journal::HdrVersion) != journal::FormatVersion ||
      le::GetU32(h + journal::HdrHeaderSize) != journal::HeaderSize) {
    return false;
  }
  const uint32_t nameLength = le::GetU16(h + journal::HdrNameLength);
  if (nameLength == 0 || nameLength > journal::MaxNameLength) return false;
  header.Nonce = le::GetU64(h + journal::HdrNonce);
  header.PageSize = le::GetU32(h + journal::HdrPageSize);
  header.OriginalLength = le::GetU32(h + journal::HdrOriginalLength);
  header.RecordCount = le::GetU32(h + journal::HdrRecordCount);
  header.RecordBytes = le::GetU64(h + journal::HdrRecordBytes);
  header.DatabaseRecordCrc = le::GetU32(h + journal::HdrDatabaseRecordCrc);
  header.FixedPagesCrc = le::GetU32(h + journal::HdrFixedPagesCrc);
  header.DatabaseName.assign(reinterpret_cast<const char*>(h + journal::HdrName), nameLength);
  return true;
}

bool TJournal::HeaderValid() {
  if (!Configured() || !OpenCurrent(false)) return false;
  THeader header;
  return ReadHeader(header);
}

bool TJournal::ForEachRecord(const THeader& header, platform::File* database,
                             std::vector<TRange>* written) {
  const int64_t journalSize = FFile.Size();
  // RecordBytes is compared with the size alone first, so an untrusted huge value is rejected
  // before adding HeaderSize could wrap.
  if (journalSize < 0 || header.RecordBytes > static_cast<uint64_t>(journalSize) ||
      header.RecordBytes + journal::HeaderSize > static_cast<uint64_t>(journalSize)) {
    return false;
  }
  uint64_t offset = journal::HeaderSize;
  const uint64_t end = offset + header.RecordBytes;
  std::vector<uint8_t> data;
  for (uint32_t i = 0; i < header.RecordCount; ++i) {
    uint8_t r[journal::RecordHeaderSize];
    if (offset + sizeof r > end || !FFile.ReadExact(offset, r, sizeof r)) return false;
    const uint32_t address = le::GetU32(r + journal::RecAddress);
    const uint32_t length = le::GetU32(r + journal::RecLength);
    // Each length is checked before data is resized, so an untrusted length never allocates more
    // than MaxRecordData.
    if (length == 0 || length > journal::MaxRecordData ||
        uint64_t{address} + length > header.OriginalLength || offset + sizeof r + length > end) {
      return false;
    }
    data.resize(length);
    if (!FFile.ReadExact(offset + sizeof r, data.data(), length)) return false;
    if (RecordCrc(header.Nonce, address, length, data.data()) != le::GetU32(r + journal::RecCrc)) {
      return false;
    }
    // Records are written as each one checks out, and a failed write raises rather than returning
    // false. Recover therefore calls this with a database only after a dry pass has passed.
    if (database != nullptr && !database->WriteExact(address, data.data(), length)) {
      Fail(9218, "TJournal.Recover", "The database could not be restored from its journal");
    }
    if (written != nullptr) written->push_back({address, length});
    offset += sizeof r + length;
  }
  // The records must fill RecordBytes exactly; any slack or shortfall fails the walk.
  return offset == end;
}

uint32_t TJournal::RangeCrc(platform::File& database, uint32_t from, uint32_t size,
                            const THeader* overlay) {
  // The buffer starts zeroed, so bytes a short read does not reach (past the database's end) count
  // as zero. A failed read yields 0.
  std::vector<uint8_t> bytes(size, 0);
  const int64_t got = database.ReadAt(from, bytes.data(), size);
  if (got < 0) return 0;
  // Example: from 0, size 1000, and a record at 900 of length 300. Then a = 900 and e = 1000, so
  // the record's first 100 bytes replace bytes 900..999. The walk stops at the first unreadable
  // record header.
  if (overlay != nullptr) {
    // The original bytes, where the commit had begun to overwrite them.
    const uint64_t end = uint64_t{from} + size;
    uint64_t offset = journal::HeaderSize;
    for (uint32_t i = 0; i < overlay->RecordCount; ++i) {
      uint8_t r[journal::RecordHeaderSize];
      if (!FFile.ReadExact(offset, r, sizeof r)) break;
      const uint32_t address = le::GetU32(r + journal::RecAddress);
      const uint32_t length = le::GetU32(r + journal::RecLength);
      const uint64_t a = std::max<uint64_t>(address, from);
      const uint64_t e = std::min<uint64_t>(uint64_t{address} + length, end);
      if (a < e &&
          !FFile.ReadExact(offset + sizeof r + (a - address), bytes.data() + (a - from), e - a)) {
        break;
      }
      offset += sizeof r + length;
    }
  }
  return Crc32(bytes.data(), bytes.size());
}

bool TJournal::Matches(platform::File& database, const THeader& header) {
  const int64_t length = database.Size();
  // A commit only ever lengthens the file; a shorter one is another (an older copy, say).
  if (length < 0 || static_cast<uint64_t>(length) < header.OriginalLength) return false;
  if (RangeCrc(database, dbfile::DatabaseRecordOffset, dbfile::DatabaseRecordSize, &header) !=
      header.DatabaseRecordCrc) {
    return false;
  }
  // A FixedPagesCrc of 0 means not recorded, and skips the fixed-pages check.
  return header.FixedPagesCrc == 0 || RangeCrc(database, 0, journal::FixedPageCount * FPageSize,
                                               &header) == header.FixedPagesCrc;
}

TJournal::TState TJournal::Inspect(platform::File& database) {
  if (!Configured() || !OpenCurrent(false)) return TState::Absent;
  THeader header;
  if (!ReadHeader(header)) return TState::Inactive;
  // A different name or page size is Foreign without the records being read.
  if (header.DatabaseName != FDatabaseName || header.PageSize != FPageSize) {
    return TState::Foreign;
  }
  // A header whose records do not check out was never followed by a write to the database;
  // the database's own record then tells only whether it is ours, which it is by name.
  if (!ForEachRecord(header, nullptr, nullptr)) return TState::Ours;
  return Matches(database, header) ? TState::Ours : TState::Foreign;
}

void TJournal::Write(platform::File& database, std::vector<TRange> ranges) {
  constexpr const char* Context = "TJournal.Write";
  const int64_t length = database.Size();
  if (length < 0 || length > int64_t{UINT32_MAX}) {
    Fail(9217, Context, "The database's length could not be read");
  }
  // Bytes at or past the current length were never there before the commit. Recover removes them
  // by truncating to OriginalLength, so they need no record.
  ranges = Normalize(std::move(ranges), static_cast<uint64_t>(length));

  bool created = false;
  // The journal is created only when no writable file opens under the name. Created is remembered
  // so that the directory is synced after the write.
  if (!OpenCurrent(true)) {
    FFile.Close();
    if (!FFile.Create(FFileName, platform::Share::DenyNone)) {
      Fail(8582, Context,
           "Unable to create the journal: " + platform::ErrorText(FFile.LastError()));
    }
    FWritable = true;
    FIdentity = FFile.Identity();
    created = true;
  }
  // Each Write draws a new nonzero nonce, so records written under any earlier nonce fail
  // RecordCrc.
  do {
    FNonce = FRandom();
  } while (FNonce == 0);

  std::vector<uint8_t> image(journal::HeaderSize, 0);
  uint32_t count = 0;
  for (const TRange& range : ranges) {
    // Ranges are split into records of at most MaxRecordData: 600 KiB becomes records of 256, 256
    // and 88 KiB.
    for (uint32_t done = 0; done < range.Count;) {
      const uint32_t n = std::min(range.Count - done, journal::MaxRecordData);
      const uint32_t address = range.Address + done;
      const size_t at = image.size();
      image.resize(at + journal::RecordHeaderSize + n);
      uint8_t* r = image.data() + at;
      if (!database.ReadExact(address, r + journal::RecordHeaderSize, n)) {
        Fail(9217, Context, "Unable to complete file read operation");
      }
      le::PutU32(r + journal::RecAddress, address);
      le::PutU32(r + journal::RecLength, n);
      le::PutU32(r + journal::RecCrc, RecordCrc(FNonce, address, n, r + journal::RecordHeaderSize));
      done += n;
      ++count;
    }
  }
  uint8_t* h = image.data();
  std::memcpy(h + journal::HdrMagic, journal::Magic, sizeof journal::Magic);
  le::PutU32(h + journal::HdrVersion, journal::FormatVersion);
  le::PutU32(h + journal::HdrHeaderSize, journal::HeaderSize);
  le::PutU64(h + journal::HdrNonce, FNonce);
  le::PutU32(h + journal::HdrPageSize, FPageSize);
  le::PutU32(h + journal::HdrOriginalLength, static_cast<uint32_t>(length));
  le::PutU32(h + journal::HdrRecordCount, count);
  // This is the sum of RecordHeaderSize plus length over all records.
  le::PutU64(h + journal::HdrRecordBytes, image.size() - journal::HeaderSize);
  // Both CRCs are taken before the database changes and with no overlay. Matches later recomputes
  // them with the records laid back over the current bytes.
  le::PutU32(h + journal::HdrDatabaseRecordCrc,
             RangeCrc(database, dbfile::DatabaseRecordOffset, dbfile::DatabaseRecordSize, nullptr));
  le::PutU32(h + journal::HdrFixedPagesCrc,
             RangeCrc(database, 0, journal::FixedPageCount * FPageSize, nullptr));
  le::PutU16(h + journal::HdrNameLength, static_cast<uint16_t>(FDatabaseName.size()));
  std::memcpy(h + journal::HdrName, FDatabaseName.data(), FDatabaseName.size());
  le::PutU32(h + journal::HdrCrc, Crc32(h, journal::HdrCrc));

  // One write and one sync: until the sync nothing of the database has changed, so a journal
  // torn anywhere is harmless, and after it the whole journal is there.
  if (!FFile.WriteExact(0, image.data(), image.size()) || !FFile.Flush()) {
    Fail(9218, Context, "Unable to write the journal: " + platform::ErrorText(FFile.LastError()));
  }
  if (created && !platform::SyncDirectory(platform::DirectoryOf(FFileName))) {
    Fail(9218, Context, "Unable to sync the journal's directory");
  }
}

void TJournal::Invalidate(bool sync) {
  constexpr const char* Context = "TJournal.Invalidate";
  if (!OpenCurrent(true)) return;  // nobody's journal any more
  const uint8_t zeros[journal::HeaderSize] = {};
  // With sync false, the zeroed header may not reach the disk before a power loss, and a valid
  // journal can then reappear.
  if (!FFile.WriteExact(0, zeros, sizeof zeros) || (sync && !FFile.Flush())) {
    Fail(9218, Context, "Unable to close the journal: " + platform::ErrorText(FFile.LastError()));
  }
}

std::vector<TJournal::TRange> TJournal::Recover(platform::File& database) {
  constexpr const char* Context = "TJournal.Recover";
  std::vector<TRange> written;
  // The journal is opened writable because Recover may invalidate it.
  if (!Configured() || !OpenCurrent(true)) return written;
  THeader header;
  if (!ReadHeader(header) || header.DatabaseName != FDatabaseName || header.PageSize != FPageSize) {
    return written;
  }
  if (!ForEachRecord(header, nullptr, nullptr)) {
    // Torn before it was synced: the database was never touched.
    Invalidate(true);
    return written;
  }
  // A journal that does not match this database is left in place, not invalidated.
  if (!Matches(database, header)) return written;
  // This second pass writes. The first pass already proved every record, so its result is not
  // checked.
  ForEachRecord(header, &database, &written);
  // Truncating to OriginalLength drops whatever the commit appended. The flush makes the restored
  // database durable before Invalidate stops the journal describing it.
  if (!database.Truncate(header.OriginalLength) || !database.Flush()) {
    Fail(9218, Context, "The database could not be restored from its journal");
  }
  Invalidate(true);
  return written;
}

void TJournal::Remove() {
  FFile.Close();
  if (Configured() && platform::FileExists(FFileName)) platform::DeleteFile(FFileName);
}
