// check: the consistency walk. The storage walk (StorageWalk.h) covers what lies below the
// catalogue; then every user table is opened through a read-only connection and its record
// blocks, free record runs, blob chains and index trees are walked under a table read lock,
// and every index is matched against the live records both ways. Nothing is written.
#include <filesystem>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/index/IndexItem.h"
#include "engine/index/IndexManager.h"
#include "engine/index/KeyEntry.h"
#include "engine/storage/BaseIOInterface.h"
#include "engine/storage/FreeBlockRun.h"
#include "engine/storage/LittleEndian.h"
#include "engine/tables/BlobInterface.h"
#include "engine/tables/RecordLayout.h"
#include "engine/tables/RecordMgr.h"
#include "engine/tables/TableDef.h"
#include "platform/StringList.h"
#include "tools/vordb/Commands.h"
#include "tools/vordb/StorageWalk.h"

namespace vordb_tool {

namespace {

// Formats a value as uppercase hex with a 0x prefix, for example 4096 becomes "0x1000"; the buffer
// fits the longest 32-bit result, "0xFFFFFFFF".
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Limits the lines one kind of damage can print, so that a wrecked table stays readable.
constexpr int MaxProblemsPerCheck = 20;

// Checks one opened table and appends its findings to the shared problem list. Run is the entry
// point and fixes the order: CheckBlobs and CheckIndex read the set of live record addresses that
// CheckRecords fills.
class TTableChecker {
 public:
  TTableChecker(TVorTable& table, const std::string& name, const TStorageFacts& storage,
                std::vector<std::string>& problems)
      : FTable(table), FName(name), FStorage(storage), FProblems(problems) {}

  // Without a sound header there is no start for the free-run chains, so nothing else is walked.
  // The read lock is taken only after this test, and any failure inside the try still reaches
  // EndAccess.
  void Run() {
    TTableDef& def = FTable.TableDef();
    const auto header = FStorage.Tables.find(static_cast<uint32_t>(def.TableID()));
    if (header == FStorage.Tables.end() || !header->second.Sound) {
      Problem("its header is missing from the table-header map or damaged");
      return;
    }
    FTable.BeginRead();
    try {
      FBlobFirstEmpty = header->second.BlobFirstEmpty;
      // An exception escaping CheckRecords or CheckBlobs ends the table's check with a single
      // problem, and the later steps, including every index, are skipped.
      CheckRecords(def, header->second);
      CheckBlobs(def);
      for (int i = 0; i < FTable.IndexMgr().Count(); ++i) CheckIndex(FTable.IndexMgr().Items(i));
    } catch (const std::exception& e) {
      Problem(ErrorText(e));
    }
    FTable.EndAccess();
  }

  // Counts only the records CheckRecords found live, so it is 0 when Run stopped before that walk.
  long long Records() const { return static_cast<long long>(FLive.size()); }

 private:
  void Problem(const std::string& text) { FProblems.push_back("table " + FName + ": " + text); }
  // The counter grows on every call, so the first 20 calls on one counter return false and later
  // findings are dropped; each check keeps its own counter.
  bool Limited(int& count) { return ++count > MaxProblemsPerCheck; }

  // Reads every block of the record interface. A zero live marker means a free block, and the live
  // marker together with this table's signature means a live record; anything else is reported.
  // The free-run chain is then walked against the live set, so a free run that covers a live
  // record is caught.
  void CheckRecords(TTableDef& def, const TTableHeaderFacts& header) {
    TBaseIOInterface* io = def.RecordInterface();
    // With no record interface FLive stays empty, so the blob check reads no records and every
    // index key will be reported as pointing at no live record.
    if (io == nullptr) return;
    const uint32_t size = static_cast<uint32_t>(FTable.TableRecordSize());
    const uint32_t signature = record::Signature(static_cast<uint32_t>(def.TableID()));
    std::vector<uint32_t> blocks;
    io->ListBlocks(blocks);
    std::vector<uint8_t> buffer(size);
    int reported = 0;
    for (uint32_t address : blocks) {
      io->ReadBlock(address, size, buffer.data());
      if (buffer[record::LiveMarkerOffset] == 0) continue;
      if (buffer[record::LiveMarkerOffset] != record::LiveMarker ||
          le::GetU32(buffer.data() + record::SignatureOffset) != signature) {
        if (!Limited(reported))
          Problem("record block at " + Hex(address) + " is neither live nor free");
        continue;
      }
      FLive.insert(address);
    }
    WalkFreeRuns(*io, header.RecordFirstEmpty, size, blocks, &FLive, "record");
  }

  // A chain of free runs: inside the interface's blocks, no loop, sound run headers, and
  // never over a live record (when live is given).
  void WalkFreeRuns(TBaseIOInterface& io, uint32_t address, uint32_t size,
                    const std::vector<uint32_t>& blocks, const std::set<uint32_t>* live,
                    const char* kind) {
    std::set<uint32_t> seen;
    const std::unordered_set<uint32_t> known(blocks.begin(), blocks.end());
    uint8_t run[freerun::HeaderSize];
    // An address of 0 ends the chain, so an empty chain starts at 0.
    while (address != 0) {
      const std::string where = std::string("free ") + kind + " run at " + Hex(address);
      if (!known.count(address)) {
        Problem(where + " lies outside the table's " + kind + " pages");
        return;
      }
      // seen holds each run visited; meeting one again means the Next links form a cycle, and the
      // walk stops instead of looping forever.
      if (!seen.insert(address).second) {
        Problem(where + ": the chain of free runs loops");
        return;
      }
      io.ReadBlockHeader(address, freerun::HeaderSize, run);
      const uint32_t count = freerun::Count(run);
      // The count must be at least 1 and no more than the number of blocks the interface holds.
      if (!freerun::HasZeroPrefix(run) || count == 0 || count > blocks.size()) {
        Problem(where + " is no sound run of free blocks");
        return;
      }
      // The run's blocks are taken as consecutive and size bytes apart. For example, a run at
      // 0x1000 of 3 records of 64 bytes covers 0x1000, 0x1040 and 0x1080. Only the first live
      // record covered is reported.
      for (uint32_t k = 0; live != nullptr && k < count; ++k) {
        if (live->count(address + k * size)) {
          Problem(where + " covers the live record at " + Hex(address + k * size));
          break;
        }
      }
      address = freerun::Next(run);
    }
  }

  // Walks the blob free-run chain even when no field holds blobs. It then follows the blob chain
  // of every non-null blob field of every live record and checks that the chain yields exactly the
  // stored length.
  void CheckBlobs(TTableDef& def) {
    const TInternalFields& fields = FTable.RecordMgr().Fields();
    std::vector<int> blobFields;
    for (int i = 0; i < fields.Count(); ++i) {
      if (IsBlobFieldType(fields.Items(i).DataType())) blobFields.push_back(i);
    }
    TBaseIOInterface* io = def.BlobInterface();
    if (io == nullptr) return;
    std::vector<uint32_t> blobBlocks;
    io->ListBlocks(blobBlocks);
    // Blob blocks are not tracked as live, so the blob free runs are checked only for bounds,
    // loops and sound headers.
    WalkFreeRuns(*io, FBlobFirstEmpty, static_cast<uint32_t>(io->BlockSize()), blobBlocks, nullptr,
                 "blob");
    if (blobFields.empty()) return;
    std::vector<uint8_t> record(static_cast<size_t>(FTable.TableRecordSize()));
    std::vector<uint8_t> value;
    int reported = 0;
    for (uint32_t address : FLive) {
      FTable.RecordMgr().ReadRecord(address, record, false);
      for (int i : blobFields) {
        const TInternalFieldItem& f = fields.Items(i);
        if (record.at(static_cast<size_t>(f.NullFlagOffset())) == record::NullFlagNull) continue;
        const uint8_t* ref = record.data() + f.DataOffset();
        const uint32_t blob = le::GetU32(ref + record::BlobAddressOffset);
        const uint32_t length = le::GetU32(ref + record::BlobLengthOffset);
        // An address and a length that are both 0 mean an empty value with no chain to read.
        if (blob == 0 && length == 0) continue;
        try {
          value.clear();
          FTable.BlobInterface().ReadBlob(blob, length, value);
          // A read that yields a different length is turned into an exception, so it is reported
          // by the same handler as a failed read.
          if (value.size() != length)
            throw std::runtime_error("holds " + std::to_string(value.size()) + " bytes");
        } catch (const std::exception& e) {
          if (!Limited(reported)) {
            Problem("record at " + Hex(address) + ", field " + ToUtf8(f.FieldName()) +
                    ": blob chain at " + Hex(blob) + " of " + std::to_string(length) +
                    " bytes: " + ErrorText(e));
          }
        }
      }
    }
  }

  // Walks the tree's leaves in order and checks four things: keys strictly increase, each record
  // has at most one key, each key points at a live record, and each key equals the key rebuilt
  // from that record. It then compares the tree's own key count and looks for live records that
  // have no key.
  void CheckIndex(TIndexItem& item) {
    const std::string index =
        "index " + (item.IndexName.empty() ? std::string("(primary)") : ToUtf8(item.IndexName));
    TBTree& tree = item.Tree();
    const size_t keySize = static_cast<size_t>(tree.MaxKeySize());
    std::vector<uint8_t> previous, expected(keySize + 1);
    std::vector<uint8_t> record(static_cast<size_t>(FTable.TableRecordSize()));
    std::unordered_map<uint32_t, int> keys;
    long long count = 0;
    int reported = 0;
    try {
      for (bool more = tree.First(); more; more = tree.Next()) {
        const std::span<const uint8_t> key = tree.GetCurrentKeyBuf();
        const uint32_t address = tree.GetRecordAddress();
        ++count;
        if (!previous.empty() &&
            item.CompareKeyBuffers(previous.data(), key.data(), nullptr, nullptr) >= 0) {
          if (!Limited(reported))
            Problem(index + ": key " + std::to_string(count) + " is out of order");
        }
        // previous is updated before the checks that continue, so every key is compared with the
        // key just before it in the leaves.
        previous.assign(key.begin(), key.end());
        if (++keys[address] > 1) {
          if (!Limited(reported))
            Problem(index + ": two keys point at the record at " + Hex(address));
          // A record reached a second time is not compared again, but keys[address] still counts
          // every key that points at it.
          continue;
        }
        if (!FLive.count(address)) {
          if (!Limited(reported))
            Problem(index + ": key " + std::to_string(count) + " points at " + Hex(address) +
                    ", no live record");
          continue;
        }
        FTable.RecordMgr().ReadRecord(address, record, false);
        item.BuildKeyToBuffer(expected, record, nullptr);
        // Bytes before the null flags are not compared, so only the null flags and the key data
        // must match the record. A key shorter than the tree's maximum key size is always
        // reported.
        if (key.size() < keySize || !std::equal(expected.begin() + keyentry::NullFlagsOffset,
                                                expected.begin() + static_cast<long>(keySize),
                                                key.begin() + keyentry::NullFlagsOffset)) {
          if (!Limited(reported))
            Problem(index + ": the key of the record at " + Hex(address) +
                    " differs from the record");
        }
      }
    } catch (const std::exception& e) {
      // A failed tree walk ends this index's check; the count and missing-key checks are skipped
      // because keys is incomplete.
      Problem(index + ": " + ErrorText(e));
      return;
    }
    // total is the count the tree keeps for itself, and count is what the leaf walk actually met.
    const int64_t total = tree.TotalKeys();
    if (total != count) {
      Problem(index + ": its counts say " + std::to_string(total) + " keys, the leaves hold " +
              std::to_string(count));
    }
    // FLive is ordered, so missing keys are reported by ascending address; they share the limit
    // with this index's other findings.
    for (uint32_t address : FLive) {
      if (!keys.count(address) && !Limited(reported)) {
        Problem(index + ": the record at " + Hex(address) + " has no key");
      }
    }
  }

  TVorTable& FTable;
  std::string FName;
  const TStorageFacts& FStorage;
  std::vector<std::string>& FProblems;
  // Addresses of the live record blocks, filled by CheckRecords and read by CheckBlobs and
  // CheckIndex.
  std::set<uint32_t> FLive;
  // Copied in Run from the storage walk's header facts, so the blob free-run walk starts where the
  // on-disk header says.
  uint32_t FBlobFirstEmpty = 0;
};

}  // namespace

// Runs the storage walk first. When the database record's checksum holds, it opens the database
// read-only and checks every table. All problems are printed, storage ones first, followed by one
// summary line, and the exit code is ExitOk only when there are none.
int CheckCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output) {
  const std::string& path = args.at(0);
  std::error_code ec;
  // The error_code keeps the test from throwing; a failed test or a path that is not a regular
  // file ends the command before anything is read.
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw EToolError(ExitCannotStart, path + ": no such database file");
  }
  TStorageFacts storage = WalkStorage(path);
  // Table problems are appended to the storage walk's own list, so the report keeps storage
  // findings ahead of table findings.
  std::vector<std::string>& problems = storage.Problems;
  int tables = 0;
  long long records = 0;
  TProgress progress(output, "check");
  if (storage.ChecksumOk) {
    std::unique_ptr<TVorDataBase> db;
    try {
      db = OpenDatabase(path, options, true);
    } catch (const EToolError& e) {
      // In an encrypted file a wrong key and damage look alike to the connection: the key is
      // the likelier cause, and the user's matter.
      if (storage.Record.SecurityLevel() > 0) throw;
      // When the file has no security level, a failed open becomes a problem, and the table checks
      // are skipped because db stays null.
      problems.push_back(std::string("the catalogue cannot be opened: ") + e.what());
    }
    if (db) {
      TStringList names;
      try {
        db->GetTableNames(names, false);
      } catch (const std::exception& e) {
        // The loop then checks whatever names were gathered, plus the internal tables added below.
        problems.push_back("the catalogue cannot be read: " + ErrorText(e));
      }
      // The connection's own tables of identifiers and generators are checked like the
      // user's (the catalogue tables themselves are read by every connect).
      const bool withInternal = db->MinorVersion() > 1;
      // Names from position userTables onward are the appended internal tables, which is how i >=
      // userTables marks them internal before opening.
      const int userTables = names.Count();
      if (withInternal) {
        names.Add(vordb::ObjectIDRefTableName);
        names.Add(vordb::GeneratorTableName);
      }
      for (int i = 0; i < names.Count(); ++i) {
        const std::string name = ToUtf8(names[i]);
        progress.Report(i, names.Count());
        TVorTable table;
        if (i >= userTables) table.TableDef().SetInternalTable(true);
        table.SetDataBase(db.get());
        table.SetTableName(names[i]);
        table.SetReadOnly(true);
        try {
          table.Open();
        } catch (const std::exception& e) {
          problems.push_back("table " + name + ": cannot be opened: " + ErrorText(e));
          // A table that cannot be opened is not counted in the summary's number of tables.
          continue;
        }
        TTableChecker checker(table, name, storage, problems);
        checker.Run();
        ++tables;
        records += checker.Records();
      }
    }
  } else {
    problems.push_back(
        "the tables were not checked: the connection refuses a file whose database record is "
        "damaged");
  }
  for (const std::string& p : problems) std::fprintf(output.Out, "%s\n", p.c_str());
  // With no problems the line begins "clean: 0 problems;"; with exactly one it begins "DAMAGED: 1
  // problem;".
  std::fprintf(output.Out, "%s: %zu problem%s; %u map pages, %d tables, %lld records\n",
               problems.empty() ? "clean" : "DAMAGED", problems.size(),
               problems.size() == 1 ? "" : "s", storage.MapPagesWalked, tables, records);
  return problems.empty() ? ExitOk : ExitFailed;
}

}  // namespace vordb_tool
