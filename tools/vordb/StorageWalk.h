// A read-only walk over a database file below the catalogue: the database record, the global
// header, the chain of map pages with their free chains, the two table header maps, every
// table header block and the free chains of the header blocks. It reads raw bytes through a
// disk manager opened for reading and shared, so it also works on files the connection
// refuses (a wrong checksum, a damaged catalogue) and on files in use. Every link it follows
// is checked before use; damage becomes a problem line, never a crash or an endless loop.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/dataset/VorDataBaseInfo.h"

namespace vordb_tool {

struct TTableHeaderFacts {
  uint32_t TableID = 0;
  uint32_t Address = 0;
  uint32_t RecordFirstEmpty = 0;
  uint32_t BlobFirstEmpty = 0;
  uint32_t IndexCount = 0;
  bool Sound = false;  // the block was read and describes this table
};

struct TStorageFacts {
  int64_t FileSize = 0;
  TDatabaseInfo Record;
  bool ChecksumOk = false;
  uint32_t FirstMapPage = 0, MapPageCount = 0, FirstFreeMapPage = 0;
  uint32_t UserHeaderFirstEmpty = 0, SystemHeaderFirstEmpty = 0, IndexFirstEmpty = 0;
  uint32_t MapPagesWalked = 0;
  uint32_t FreePages = 0;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> OwnedPages;  // (owner, usage) -> pages
  std::map<uint32_t, TTableHeaderFacts> Tables;                  // by table id
  std::vector<std::string> Problems;
};

// Raises (EToolError, status 2) only when the file cannot be opened at all.
TStorageFacts WalkStorage(const std::string& path);

const char* UsageName(uint32_t usage);

}  // namespace vordb_tool
