// The rollback journal of one database file (layout in JournalLayout.h): a commit saves in it
// the bytes it is about to overwrite before it writes the database, and whoever finds a
// journal left by a commit that never finished writes those bytes back.
//
// The journal file stays beside the database between commits (its header zeroed) and is
// reused by every connection; deciding when a journal is hot (valid, and its writer gone) is
// the caller's business, through the journal lock of the lock file.
//
// Invariants:
// - When the handle is open it is the file the journal's name named when last looked at; a
//   journal that another connection deleted and created anew is opened again.
// - Write leaves a synced journal that holds the original bytes of exactly the ranges given
//   (merged, cut at the database's length) under a fresh nonce; Invalidate ends it.
// - Recover writes nothing to the database unless the header and every record check out.
// - Everything read from a journal is untrusted: sizes and addresses are checked before use.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/File.h"

class TJournal {
 public:
  struct TRange {
    uint32_t Address = 0;
    uint32_t Count = 0;
  };

  enum class TState {
    Absent,    // no journal file
    Inactive,  // a file without a valid header: the last commit finished (or never began)
    Ours,      // a valid header that names this database
    Foreign,   // a valid header of another database (or page size)
  };

  TJournal();

  // Names the journal after the database file; closes a journal held open.
  void SetDatabaseFileName(const std::string& databaseFileName, uint32_t pageSize);
  const std::string& FileName() const { return FFileName; }
  bool Configured() const { return !FFileName.empty(); }

  // Whether a journal with a sound header lies beside the database now: one stat, and one
  // read when the file exists.
  bool HeaderValid();
  // The journal's state as seen against the database file.
  TState Inspect(platform::File& database);

  // Saves the database's bytes of the ranges that lie below its length, and that length, and
  // syncs the journal (and its directory when the file was created here).
  void Write(platform::File& database, std::vector<TRange> ranges);
  // The commit point: the journal describes no commit any more.
  void Invalidate(bool sync);

  // Writes a valid journal's bytes back into the database and restores its length, syncs the
  // database, then invalidates the journal. A journal whose records do not all check out never
  // reached the database: it is only invalidated. A journal of another database is left
  // alone. Returns the ranges written.
  std::vector<TRange> Recover(platform::File& database);
  // Deletes the journal file, if any.
  void Remove();
  void Close() { FFile.Close(); }

  // The nonce of the last Write (tests).
  uint64_t Nonce() const { return FNonce; }

 private:
  struct THeader {
    uint64_t Nonce = 0;
    uint32_t PageSize = 0;
    uint32_t OriginalLength = 0;
    uint32_t RecordCount = 0;
    uint64_t RecordBytes = 0;
    uint32_t DatabaseRecordCrc = 0;
    uint32_t FixedPagesCrc = 0;
    std::string DatabaseName;
  };

  // Opens the file the name refers to now; false when there is none.
  bool OpenCurrent(bool forWriting);
  bool ReadHeader(THeader& header);
  // Walks the records; with `database` writes each one there. False at the first record that
  // does not check out.
  bool ForEachRecord(const THeader& header, platform::File* database, std::vector<TRange>* written);
  // CRC of the database's bytes [from, from + size) (zero past its end), with `overlay` as
  // they were before the commit.
  uint32_t RangeCrc(platform::File& database, uint32_t from, uint32_t size, const THeader* overlay);
  // Whether the database is the one the journal was written for (see JournalLayout.h).
  bool Matches(platform::File& database, const THeader& header);
  [[noreturn]] void Fail(int code, const char* context, const std::string& what);

  std::string FFileName;
  std::string FDatabaseName;  // without directory
  uint32_t FPageSize = 0;
  platform::File FFile;
  platform::FileId FIdentity;
  bool FWritable = false;
  std::mt19937_64 FRandom;
  uint64_t FNonce = 0;
};
