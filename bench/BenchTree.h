// An index tree of unique integer keys with 4096-byte nodes over a database file (the index
// interface through the page cache) or over memory blocks, as the benchmarks drive it: a record
// of 14 header bytes, one null flag and the integer, keys in byte order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/index/BTree.h"
#include "engine/storage/DatabaseFileLayout.h"
#include "engine/storage/DiskIOInterface.h"
#include "engine/storage/DiskMgr.h"
#include "engine/storage/LittleEndian.h"
#include "engine/storage/MemoryIOInterface.h"

namespace bench_tree {

constexpr int32_t NodeSize = 4096;
// Record: 14 header bytes, one null flag, the integer.
constexpr int32_t NullFlagOffset = 14;
constexpr int32_t ValueOffset = 15;
constexpr int32_t RecordSize = 19;

class TScratchFile {
 public:
  TScratchFile() {
    std::random_device rd;
    FDir = std::filesystem::temp_directory_path() / ("ox-bench-btree-" + std::to_string(rd()));
    std::filesystem::create_directories(FDir);
  }
  ~TScratchFile() {
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
  }
  std::string Path(const std::string& name) const { return (FDir / name).string(); }

 private:
  std::filesystem::path FDir;
};

// A tree with its store, root and depth.
class TBenchTree {
 public:
  TBenchTree(bool disk, const TScratchFile& dir, const std::string& name) {
    if (disk) {
      FDiskMgr = std::make_unique<TDiskMgr>();
      FDiskMgr->SetFileName(dir.Path(name));
      FDiskMgr->SetPageSize(4096);
      FDiskMgr->SetOpenMode(fmOpenReadWrite | fmShareDenyNone);
      FDiskMgr->CreateNewFile(true);
      FDiskMgr->Open();
      auto io = std::make_unique<TDiskIOInterface>();
      io->SetDiskMgr(FDiskMgr.get());
      io->SetTableID(1);
      io->SetPageFlags(1);
      io->SetFirstEmptyValidated(true);
      FIO = std::move(io);
    } else {
      FIO = std::make_unique<TMemoryIOInterface>();
    }
    FIO->SetBlockSize(NodeSize);
    FIO->SetUsage(dbfile::UsageIndex);
    FIO->Open();

    TKeyFields keys;
    TKeyFieldItem& k = keys.Add();
    k.IndexName = "ById";
    k.FieldName = "Id";
    k.DataType = ftInteger;
    k.FieldSize = 4;
    k.RecBufOffset = ValueOffset;
    k.NullFlagOffset = NullFlagOffset;
    keys.KeyDataOffset = 1;
    FTree.SetKeyFields(keys);
    FTree.SetSortOrder(soASCII);
    FTree.AllocateKeyBuffers(KeyEntrySize(keys) + keys.KeyDataOffset);
    FTree.Attach(FIO.get(), NodeSize, FDepth, FRoot);
    FTree.CreateEmptyTree();
    FTree.Open();
    FRecord.assign(RecordSize, 0);
    FRecord[0] = 1;
    FRecord[NullFlagOffset] = 1;
  }
  ~TBenchTree() {
    FTree.Close();
    FIO.reset();
    if (FDiskMgr) FDiskMgr->Close();
  }

  void Insert(int32_t value) {
    Search(value);
    if (FTree.Find(fmExact) == 0) std::fprintf(stderr, "duplicate %d\n", value);
    FTree.SetKeyAddress(static_cast<uint32_t>(value) * 8 + 8);
    FTree.Insert();
  }
  bool Find(int32_t value) {
    Search(value);
    return FTree.Find(fmExact) == 0;
  }
  int32_t Depth() const { return FDepth; }
  // Closes and opens the database file again, so that its caches are sized for the file as a
  // connection opening it would size them.
  void Reopen() {
    if (!FDiskMgr) return;
    FTree.InvalidateNodes();
    FDiskMgr->Close();
    FDiskMgr->Open();
  }
  TDiskMgr* DiskMgr() const { return FDiskMgr.get(); }

 private:
  void Search(int32_t value) {
    le::PutU32(FRecord.data() + ValueOffset, static_cast<uint32_t>(value));
    FTree.SetSearchKeyFromRecord(FRecord, nullptr);
  }

  std::unique_ptr<TDiskMgr> FDiskMgr;
  std::unique_ptr<TBaseIOInterface> FIO;
  TBTree FTree;
  uint32_t FRoot = 0;
  int32_t FDepth = 0;
  std::vector<uint8_t> FRecord;
};

}  // namespace bench_tree
