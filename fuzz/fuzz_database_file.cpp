// A database file of arbitrary bytes, opened and used the way a table dataset uses one: every
// index walked both ways, searched and counted, every record and blob it names read, and a
// few records added, changed and deleted, sometimes inside a transaction. Damage must come out
// as an engine error; a crash, a sanitizer report, an endless walk or a huge allocation is a
// finding.
//
// When every corpus folder given is empty, small sound files made by the engine itself are
// written into the first (two tables of a few records, an index two levels deep, short blob
// chains, freed records and blobs); fuzz/corpus/fuzz_database_file holds the same files. A seed is
// at most 16 pages, so that an execution takes a few milliseconds. Unless the command line says
// otherwise, an input that runs ten seconds counts as a hang, one allocation above 512 MB as a
// size taken from the file unchecked, and inputs stay within 64 KB.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/index/DeriveIndexDef.h"
#include "engine/index/FindMode.h"
#include "engine/index/IndexManager.h"
#include "engine/storage/CompoundList.h"
#include "engine/storage/DBLogger.h"
#include "engine/storage/DatabaseFileLayout.h"
#include "engine/storage/DiskIOInterface.h"
#include "engine/storage/DiskMgr.h"
#include "engine/storage/FirstEmptyScope.h"
#include "engine/storage/LittleEndian.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/BlobInterface.h"
#include "engine/tables/FieldValue.h"
#include "engine/tables/InternalFields.h"
#include "engine/tables/RecordLayout.h"
#include "engine/tables/RecordMgr.h"
#include "engine/tables/TableHeaderMgr.h"
#include "engine/tables/TableInterfaces.h"

namespace {

constexpr int32_t PageSize = 4096;
constexpr uint32_t BlobBlockSize = 512;
// The seeds hold two user tables, the first two identifiers the header map hands out, so that
// pages of two owners share the map; three inputs in four use the first.
constexpr uint32_t FirstTableID = 1;
constexpr uint32_t SecondTableID = 2;
// Enough to take a few steps past a damaged spot without making one input slow.
constexpr size_t MaxRecordsRead = 64;

enum TField { fId, fName, fCode, fPrice, fNotes };

// Id integer, Name string, Code a long string (its index has few keys per node, so a few
// dozen records make a two-level tree), Price float, Notes memo.
struct TSchema {
  TInternalFields Fields;
  TKeyFields KeyFields;
  TInternalIndexDefs IndexDefs;

  TSchema() {
    const struct {
      const char* Name;
      TFieldType Type;
      int32_t Size;
    } fields[] = {{"Id", ftInteger, 0},
                  {"Name", ftString, 31},
                  {"Code", ftString, 240},
                  {"Price", ftFloat, 0},
                  {"Notes", ftMemo, 0}};
    for (int i = 0; i < 5; ++i) {
      TInternalFieldItem& item = Fields.Add();
      item.SetFieldName(fields[i].Name);
      item.SetDataType(fields[i].Type);
      if (fields[i].Type == ftString) {
        item.SetFieldSize(fields[i].Size);
        item.SetIsVariable(true);
      }
      item.SetFieldIndex(i);
      item.SetFieldNo(i + 1);
    }
    Fields.SetDefaultOffsets();
    DeriveIndexDefs({{"ById", "Id", ixopt::Unique, "", ""},
                     {"ByName", "Name", ixopt::CaseInsensitive, "", ""},
                     {"ByCode", "Code", ixopt::Unique | ixopt::Descending, "", ""}},
                    {Fields, false, KeyFields, IndexDefs});
  }
};

const TSchema& Schema() {
  static const TSchema schema;
  return schema;
}

enum class TCreate { None, File, Table };

// A table opened as a dataset opens it. A new file (TCreate::File) gets its first table, an
// existing one (TCreate::Table) its next.
class TOpenTable {
 public:
  TOpenTable(const std::string& path, uint32_t tableID, TCreate create) : FTableID(tableID) {
    FDiskMgr.SetFileName(path);
    FDiskMgr.SetPageSize(PageSize);
    // Damage must not make a test wait for locks that nobody else holds.
    FDiskMgr.SetLockRetryMaximum(1);
    FDiskMgr.SetLockRetryInterval(0);
    // The file lives for one execution: a journal and syncs would only slow the fuzzer. The
    // journal's recovery has a target of its own.
    FDiskMgr.SetDurability(TDurability::Off);
    if (create == TCreate::File) FDiskMgr.CreateNewFile(true);
    FDiskMgr.SetOpenMode(fmOpenReadWrite | fmShareDenyNone);
    FDiskMgr.Open();
    OpenTableHeaderInterface(FHeaderIO, FDiskMgr, false);
    FHeaders.SetBaseAddress(dbfile::UserTableHeaderMapPage * PageSize);
    FHeaders.Open(FHeaderIO);
    const TSchema& schema = Schema();
    if (create != TCreate::None && FHeaders.AddTable(schema.IndexDefs.Count()) != tableID) {
      std::fprintf(stderr, "the header map handed out another table id than %u\n", tableID);
      std::abort();
    }
    FHeader = &FHeaders.OpenTable(tableID);

    FRecords.Fields().Assign(schema.Fields);
    FRecords.Fields().SetRecordSize(schema.Fields.RecordSize());
    FRecords.SetRecordSize(schema.Fields.RecordSize());
    FRecordIO = MakeTableDiskInterface(FDiskMgr, tableID, dbfile::UsageRecords,
                                       FRecords.RecordSize(), PageFlagCached);
    FRecordIO->Open();
    FRecords.Open(*FRecordIO);
    FRecordKeeper.Load = [this] { return FHeader->RecordFirstEmpty(); };
    FRecordKeeper.Store = [this](uint32_t v) { FHeader->SetRecordFirstEmpty(v); };

    FBlobIO =
        MakeTableDiskInterface(FDiskMgr, tableID, dbfile::UsageBlob, BlobBlockSize, PageFlagCached);
    FBlobIO->Open();
    FBlobs.SetIOInterface(FBlobIO.get());
    FBlobs.SetBlockSize(BlobBlockSize);
    FBlobs.SetFirstEmptyKeeper({[this] { return FHeader->BlobFirstEmpty(); },
                                [this](uint32_t v) { FHeader->SetBlobFirstEmpty(v); }});
    FBlobs.Open();

    FIndexIO = MakeTableDiskInterface(FDiskMgr, tableID, dbfile::UsageIndex, DefaultIndexNodeSize,
                                      PageFlagCached);
    FIndexIO->SetGlobalItem(dbfile::HdrIndexFirstEmpty);
    FIndexIO->Open();
    FIndexes.SetSortFunction(&CompareAnsiKeys);
    FIndexes.Assign(schema.IndexDefs);
    FIndexes.AssignKeyFields(schema.KeyFields);
    FIndexes.SetIOInterface(FIndexIO.get());
    FIndexes.SetTableHeader(FHeader);
    if (create != TCreate::None) FIndexes.EmptyIndexes();
    FIndexes.Open();
  }

  ~TOpenTable() {
    Quietly([&] { FIndexes.CloseIndexes(); });
    Quietly([&] { FBlobs.Close(); });
    Quietly([&] { FRecords.Close(); });
    for (auto* io : {FRecordIO.get(), FBlobIO.get(), FIndexIO.get()}) {
      if (io != nullptr) Quietly([&] { io->Close(); });
    }
    Quietly([&] { FHeaders.CloseAll(); });
    Quietly([&] { FDiskMgr.Close(); });
  }

  TOpenTable(const TOpenTable&) = delete;
  TOpenTable& operator=(const TOpenTable&) = delete;

  template <typename Fn>
  static void Quietly(Fn&& fn) {
    try {
      fn();
    } catch (const EVorDatabaseError& e) {
      Report(e);
    }
  }
  // With OX_FUZZ_VERBOSE set, every refusal is told on stderr (to see what an input meets).
  static void Report(const EVorDatabaseError& e) {
    static const bool verbose = std::getenv("OX_FUZZ_VERBOSE") != nullptr;
    if (!verbose) return;
    std::string message = e.Message();
    std::replace(message.begin(), message.end(), '\r', ' ');
    std::replace(message.begin(), message.end(), '\n', ' ');
    // The engine's log names the operation that raised.
    const std::vector<std::string> lines = EngineLogger().LinesSnapshot();
    const std::string where = lines.empty() ? "" : lines.back().substr(0, 80);
    std::fprintf(stderr, "refused: %d %s | %s\n", e.ErrorCode, message.c_str(), where.c_str());
  }

  // A live record of the table with the next record id and the given values.
  std::vector<uint8_t> NewRecord(int32_t id, const std::string& name, const std::string& code,
                                 double price) {
    std::vector<uint8_t> record(static_cast<size_t>(FRecords.RecordSize()), 0);
    record[record::LiveMarkerOffset] = record::LiveMarker;
    le::PutU32(&record[record::SignatureOffset], record::Signature(FTableID));
    const uint32_t recordID = FHeader->LastRecordID() + 1;
    FHeader->SetLastRecordID(recordID);
    le::PutU32(&record[record::RecordIDOffset], recordID);
    SetValues(record, id, name, code, price);
    return record;
  }

  void SetValues(std::vector<uint8_t>& record, int32_t id, const std::string& name,
                 const std::string& code, double price) {
    const TInternalFields& f = FRecords.Fields();
    uint8_t bytes[8];
    le::PutU32(bytes, static_cast<uint32_t>(id));
    TFieldValue::Set(f.Items(fId), record, {bytes, 4});
    TFieldValue::Set(f.Items(fName), record,
                     {reinterpret_cast<const uint8_t*>(name.data()), name.size()});
    TFieldValue::Set(f.Items(fCode), record,
                     {reinterpret_cast<const uint8_t*>(code.data()), code.size()});
    le::PutDouble(bytes, price);
    TFieldValue::Set(f.Items(fPrice), record, {bytes, 8});
  }

  // The record's keys are checked before it is stored, and its blob written before the keys
  // name it, as a dataset posts a new record.
  uint32_t Insert(std::vector<uint8_t>& record, std::span<const uint8_t> notes) {
    FIndexes.PrepareInsert(record);
    SetNotes(record, notes);
    uint32_t address = 0;
    {
      TFirstEmptyScope scope(*FRecordIO, &FRecordKeeper);
      address = FRecords.AppendRecord(record);
    }
    FIndexes.CompleteInsert(address);
    return address;
  }

  void Update(uint32_t address, const std::vector<uint8_t>& stored, std::vector<uint8_t> changed,
              std::span<const uint8_t> notes) {
    FIndexes.UpdateRecordKeys(stored, changed, address);
    SetNotes(changed, notes);
    FRecords.WriteRecord(address, changed);
  }

  void Delete(uint32_t address, const std::vector<uint8_t>& stored) {
    FIndexes.DeleteRecordKeys(stored, address);
    const TBlobRef notes = TFieldValue::BlobRef(FRecords.Fields().Items(fNotes), stored);
    if (notes.Length != 0) FBlobs.FreeBlob(notes.Address, notes.Length);
    TFirstEmptyScope scope(*FRecordIO, &FRecordKeeper);
    FRecords.DeleteRecord(address);
  }

  std::vector<uint8_t> Read(uint32_t address) {
    std::vector<uint8_t> record(static_cast<size_t>(FRecords.RecordSize()));
    FRecords.ReadRecord(address, record, true);
    return record;
  }

  std::vector<uint8_t> Notes(const std::vector<uint8_t>& record) {
    const TBlobRef notes = TFieldValue::BlobRef(FRecords.Fields().Items(fNotes), record);
    std::vector<uint8_t> value;
    FBlobs.ReadBlob(notes.Address, notes.Length, value);
    return value;
  }

  // The header goes back to the file as a dataset's write bracket ends.
  void Flush() {
    FHeader->WriteHeader();
    if (FDiskMgr.GlobalHdr() != nullptr && FDiskMgr.GlobalHdr()->Dirty) FDiskMgr.WriteHeader();
  }

  uint32_t TableID() const { return FTableID; }
  TDiskMgr& DiskMgr() { return FDiskMgr; }
  TIndexManager& Indexes() { return FIndexes; }
  TBlobInterface& Blobs() { return FBlobs; }

 private:
  // Writes the new value of the memo field into the record, as a dataset posts its blobs.
  void SetNotes(std::vector<uint8_t>& record, std::span<const uint8_t> notes) {
    const TInternalFieldItem& field = FRecords.Fields().Items(fNotes);
    TBlobRef ref = TFieldValue::BlobRef(field, record);
    if (ref.Length != 0 && !notes.empty()) {
      ref.Address = FBlobs.UpdateBlob(ref.Address, ref.Length, notes);
    } else if (ref.Length != 0) {
      FBlobs.FreeBlob(ref.Address, ref.Length);
      ref.Address = 0;
    } else if (!notes.empty()) {
      ref.Address = FBlobs.WriteNewBlob(notes);
    }
    ref.Length = static_cast<uint32_t>(notes.size());
    TFieldValue::SetBlobRef(field, record, ref);
  }

  uint32_t FTableID;
  TDiskMgr FDiskMgr;
  TDiskIOInterface FHeaderIO;
  TTableHeaderMgr FHeaders;
  TTableHeader* FHeader = nullptr;
  std::unique_ptr<TDiskIOInterface> FRecordIO;
  std::unique_ptr<TDiskIOInterface> FBlobIO;
  std::unique_ptr<TDiskIOInterface> FIndexIO;
  TRecordMgr FRecords;
  TFirstEmptyKeeper FRecordKeeper;
  TBlobInterface FBlobs;
  TIndexManager FIndexes;
};

// ---- values of the seed files and of the records the target adds ----

std::string NameOf(uint32_t i) {
  // Letter case and Windows-1250 accents, so that the case-insensitive index holds keys that
  // compare equal but for the record id.
  static const char* names[] = {"apple",
                                "Apple",
                                "\xBF"
                                "ur",
                                "\xAF"
                                "ur",
                                "cherry",
                                "\xE9"
                                "clair",
                                "Eclair",
                                "plum"};
  return names[i % 8] + std::to_string(i % 5);
}

std::string CodeOf(uint32_t i) {
  // Long keys: about twenty fill a node of the Code index.
  std::string code = "code-" + std::to_string(i) + "-";
  code.resize(120 + (i * 37) % 120, static_cast<char>('a' + i % 26));
  return code;
}

// Notes for one record in eight, of one to three blob blocks.
std::vector<uint8_t> NotesOf(uint32_t i) {
  if (i % 8 != 5) return {};
  std::vector<uint8_t> notes((i * 131) % 1400 + 1);
  for (size_t k = 0; k < notes.size(); ++k) notes[k] = static_cast<uint8_t>(i + k);
  return notes;
}

// ---- using a file ----

// Every record address an index names, walked forward; then walked backward.
std::vector<uint32_t> WalkIndex(TIndexItem& item) {
  std::vector<uint32_t> addresses;
  TOpenTable::Quietly([&] {
    if (!item.Tree().First()) return;
    do {
      addresses.push_back(item.GetRecordAddress());
    } while (item.Next());
  });
  TOpenTable::Quietly([&] {
    if (!item.Tree().Last()) return;
    while (item.Prior()) {
    }
  });
  return addresses;
}

// Searches with the modes that step to a neighbour, then collects and counts from there.
void SearchIndex(TIndexItem& item, std::span<const uint8_t> record, uint32_t seed) {
  for (const int mode : {fmBelow, fmExact, fmAbove}) {
    TOpenTable::Quietly([&] {
      item.SetSearchKeyFromRecord(record, nullptr);
      if (item.Find(mode) != 0) return;
      item.GetRecNo();
      item.Next();
      item.Prior();
    });
  }
  TOpenTable::Quietly([&] {
    item.SetSearchKeyFromRecord(record, nullptr);
    const bool backward = seed % 2 == 0;
    item.Find(backward ? fmAtOrBelow : fmAtOrAbove);
    TCompoundList list;
    item.CollectRange(0, list, backward ? fmBelow : fmAtOrAbove, 0);
  });
  TOpenTable::Quietly([&] { item.GetAddressByRecNo(item.TotalKeys() / 2 + 1); });
}

void Exercise(TOpenTable& table, uint32_t seed) {
  TIndexManager& indexes = table.Indexes();
  std::set<uint32_t> addresses;
  for (int i = 0; i < indexes.Count(); ++i) {
    for (const uint32_t a : WalkIndex(indexes.Items(i))) {
      if (addresses.size() < MaxRecordsRead) addresses.insert(a);
    }
  }
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;
  for (const uint32_t address : addresses) {
    TOpenTable::Quietly([&] {
      std::vector<uint8_t> record = table.Read(address);
      // A dataset takes only a stored record of its table; any other block is a record that
      // changed under it.
      if (record[record::LiveMarkerOffset] != record::LiveMarker ||
          le::GetU32(&record[record::SignatureOffset]) != record::Signature(table.TableID())) {
        return;
      }
      table.Notes(record);
      records.emplace_back(address, std::move(record));
    });
  }

  const std::vector<uint8_t> probe =
      table.NewRecord(static_cast<int32_t>(seed % 1000), NameOf(seed), CodeOf(seed), seed * 0.25);
  for (int i = 0; i < indexes.Count(); ++i) {
    const bool stored = seed % 2 == 0 && !records.empty();
    SearchIndex(indexes.Items(i), stored ? records[seed % records.size()].second : probe, seed);
  }

  // Changes: some inside a transaction that commits or rolls back.
  const bool transaction = seed % 3 != 0;
  if (transaction) TOpenTable::Quietly([&] { table.DiskMgr().StartTransaction(); });
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t i = seed + 1000 + k;
    TOpenTable::Quietly([&] {
      std::vector<uint8_t> record =
          table.NewRecord(static_cast<int32_t>(i % 1000 + 1000), NameOf(i), CodeOf(i), i * 0.5);
      table.Insert(record, NotesOf(i));
    });
  }
  for (size_t k = 0; k < records.size() && k < 6; ++k) {
    const uint32_t address = records[(seed + k * 7) % records.size()].first;
    const std::vector<uint8_t>& stored = records[(seed + k * 7) % records.size()].second;
    const uint32_t i = seed + 2000 + static_cast<uint32_t>(k);
    TOpenTable::Quietly([&] {
      if (k % 2 == 0) {
        std::vector<uint8_t> changed = stored;
        table.SetValues(changed, static_cast<int32_t>(i % 1000 + 3000), NameOf(i), CodeOf(i), 1.5);
        table.Update(address, stored, changed, NotesOf(i * 3));
      } else {
        table.Delete(address, stored);
      }
    });
  }
  TOpenTable::Quietly([&] { table.Flush(); });
  if (transaction) {
    TOpenTable::Quietly([&] {
      if (seed % 3 == 1) {
        table.DiskMgr().Commit();
      } else {
        table.DiskMgr().Rollback();
      }
    });
  }
  // The table as it is now, walked again after the changes.
  indexes.InvalidateIndexes();
  for (int i = 0; i < indexes.Count(); ++i) WalkIndex(indexes.Items(i));
}

std::string ScratchFolder() {
  const std::filesystem::path base =
      std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  std::random_device random;
  const std::filesystem::path folder =
      base / ("ox-fuzz-" + std::to_string(random()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(folder);
  return folder.string();
}

const std::string& ScratchFile() {
  static const std::string path = ScratchFolder() + "/fuzz.vor";
  return path;
}

void RemoveScratchFolder() {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(ScratchFile()).parent_path(), ec);
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TSeed {
  const char* Name;
  uint32_t Count;        // records of the first table
  bool Churn;            // every third record deleted and some blobs rewritten afterwards
  uint32_t SecondCount;  // records of the second table; without any, it has no table
};

void FillTable(TOpenTable& table, uint32_t count, uint32_t salt, bool churn) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> stored;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = i + salt;
    std::vector<uint8_t> record =
        table.NewRecord(static_cast<int32_t>((v * 7) % 1000), NameOf(v), CodeOf(v), v * 0.25);
    const uint32_t address = table.Insert(record, NotesOf(v));
    stored.emplace_back(address, record);
  }
  // Freed records, blob blocks and index entries leave chains of free blocks behind.
  for (uint32_t i = 0; churn && i < stored.size(); ++i) {
    auto& [address, record] = stored[i];
    if (i % 3 == 1) {
      table.Delete(address, record);
    } else if (i % 3 == 0) {
      table.Update(address, record, record, NotesOf(i + salt + 8));
    }
  }
  table.Flush();
}

// A sound file of the seed, made by the engine in the scratch file.
std::vector<uint8_t> MakeSeed(const TSeed& seed) {
  const std::string& path = ScratchFile();
  {
    TOpenTable table(path, FirstTableID, TCreate::File);
    FillTable(table, seed.Count, 0, seed.Churn);
  }
  if (seed.SecondCount > 0) {
    TOpenTable table(path, SecondTableID, TCreate::Table);
    FillTable(table, seed.SecondCount, 510, false);
  }
  return ReadFile(path);
}

// libFuzzer reads its flags after this target's initialisation, so limits of the target's
// own can be added to the command line.
void AddDefaultLimits(int* argc, char*** argv) {
  static std::vector<std::string> added;
  static std::vector<char*> args;
  for (const std::string flag : {"-timeout=10", "-malloc_limit_mb=512", "-max_len=65536"}) {
    const std::string name = flag.substr(0, flag.find('=') + 1);
    bool given = false;
    for (int i = 1; i < *argc; ++i) given = given || std::string((*argv)[i]).starts_with(name);
    if (!given) added.push_back(flag);
  }
  args.assign(*argv, *argv + *argc);
  for (std::string& flag : added) args.push_back(flag.data());
  *argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  *argv = args.data();
}

void WriteSeeds(const std::string& folder) {
  std::filesystem::create_directories(folder);
  const TSeed seeds[] = {{"seed-empty", 0, false, 0},
                         {"seed-small", 6, false, 3},
                         {"seed-two-levels", 24, false, 0},
                         {"seed-churned", 24, true, 0}};
  for (const TSeed& s : seeds) {
    const std::vector<uint8_t> bytes = MakeSeed(s);
    WriteFile(folder + "/" + s.Name, bytes.data(), bytes.size());
  }
}

}  // namespace

// Each execution opens a file and frees all it took: a smaller quarantine of freed memory
// (still many executions deep) keeps the sanitizer from touching fresh pages all the time.
// ASAN_OPTIONS overrides it.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The path is made first, so that it outlives the handler that removes its folder.
  ScratchFile();
  std::atexit(RemoveScratchFolder);
  std::vector<std::string> folders;
  bool allEmpty = true;
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = (*argv)[i];
    std::error_code ec;
    if (arg.empty() || arg[0] == '-' || !std::filesystem::is_directory(arg, ec)) continue;
    folders.push_back(arg);
    allEmpty = allEmpty && std::filesystem::is_empty(arg, ec);
  }
  if (!folders.empty() && allEmpty) WriteSeeds(folders.front());
  AddDefaultLimits(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ScratchFile();
  WriteFile(path, data, size);
  uint32_t seed = 0;
  for (size_t i = 0; i < size; i += 97) seed = seed * 31 + data[i];
  try {
    TOpenTable table(path, seed % 4 == 3 ? SecondTableID : FirstTableID, TCreate::None);
    Exercise(table, seed);
  } catch (const EVorDatabaseError& e) {
    // Refused at opening: the expected end for most damage.
    TOpenTable::Report(e);
  }
  return 0;
}
