// Helpers shared by the benchmark programs: a scratch directory removed with everything in it,
// a new database file, and the engine side of a dataset driven directly, without the framework's
// record buffers.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorDataSet.h"

namespace bench_support {

class ScratchDir {
 public:
  // The directory is made under base (the system's temporary directory when empty): a
  // benchmark of synced writes wants a real disk rather than a memory file system.
  explicit ScratchDir(const char* prefix, std::filesystem::path base = {}) {
    if (base.empty()) base = std::filesystem::temp_directory_path();
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch directory");
    FPath = pattern + "/";
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string File(const std::string& name) const { return FPath + name; }

 private:
  std::string FPath;
};

// Makes an empty database file at path.
inline void CreateDatabaseFile(const std::string& path) {
  TVorDataBase creator;
  creator.SetDataBaseName(path);
  creator.CreateDatabase();
}

class TEngineDataSet : public TVorDataSet {
 public:
  using TVorDataSet::TVorDataSet;

 protected:
  TRecordBufferPtr AllocRecordBuffer() override {
    return TRecordBufferPtr(new uint8_t[static_cast<size_t>(RecBufSize())]());
  }
  void InternalFirst() override {}
  void InternalLast() override {}
  void InternalSetToRecord(TRecordBuffer) override {}
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer) override { return bfCurrent; }
  void SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) override {}
  bool GetFieldData(TField*, void*) override { return false; }
  void SetFieldData(TField*, const void*) override {}
};

}  // namespace bench_support
