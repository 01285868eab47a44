// A sound database file (a catalogue, one table with keys, strings and memos) damaged by the
// fuzzer, then connected to, listed and read through the table component: the database
// record, the global header, the page map, the catalogue and its stored definitions, table
// headers, records, blobs and index nodes are all read from the damaged bytes.
//
// The input is a list of patches: 3 bytes of offset (modulo the file size), 1 byte of length
// (1 to 16), then that many bytes. The first input byte's lowest bit says whether the
// database record's checksum is made to match again, so that damage behind it is reached.
//
// Beyond "no crash": every failure is an engine or class-library error.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorDataBaseInfo.h"
#include "engine/dataset/VorTable.h"
#include "platform/Exception.h"
#include "platform/StringList.h"
#include "platform/data/Field.h"

namespace {

constexpr int StepLimit = 200;

std::string Directory() {
  static const std::string directory = [] {
    const auto path = std::filesystem::temp_directory_path() /
                      ("ox-fuzz-db-" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(path);
    return path.string() + "/";
  }();
  return directory;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const std::vector<uint8_t>& Template() {
  static const std::vector<uint8_t> bytes = [] {
    const std::string path = Directory() + "template.vor";
    TVorDataBase db;
    db.SetDataBaseName(path);
    db.CreateDatabase();
    db.Open();
    TVorTable t;
    t.SetDataBase(&db);
    t.SetTableName("Items");
    t.FieldDefs().Add("ID", ftInteger);
    t.FieldDefs().Add("Name", ftString, 20);
    t.FieldDefs().Add("Notes", ftMemo);
    t.IndexDefs().Add("ixID", "ID", ixPrimary | ixUnique);
    t.IndexDefs().Add("ixName", "Name", ixCaseInsensitive);
    t.CreateTable();
    t.Open();
    for (int i = 0; i < 40; ++i) {
      t.InsertRecord({Variant(i), Variant("name" + std::to_string(i % 7)),
                      Variant(std::string(static_cast<size_t>(i) * 37, 'n'))});
    }
    t.Close();
    db.Close();
    return ReadAll(path);
  }();
  return bytes;
}

void ReadTable(TVorDataBase& db, const std::string& name) {
  TVorTable t;
  t.SetDataBase(&db);
  t.SetTableName(name);
  t.Open();
  int steps = 0;
  while (!t.Eof() && steps++ < StepLimit) {
    for (int i = 0; i < t.FieldCount(); ++i) t.Fields()[i]->AsString();
    t.Next();
  }
  t.RecordCount();
  if (t.IndexDefs().Count() > 0) {
    t.FindKey({Variant(5)});
    t.SetRange({Variant(3)}, {Variant(9)});
    steps = 0;
    while (!t.Eof() && steps++ < StepLimit) t.Next();
  }
  t.Locate("Name", Variant("name3"), loCaseInsensitive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file = Template();
  const bool fixChecksum = size > 0 && (data[0] & 1) != 0;
  size_t at = size > 0 ? 1 : 0;
  while (at + 4 <= size) {
    const size_t offset = (data[at] | (data[at + 1] << 8) | (data[at + 2] << 16)) % file.size();
    const size_t length = std::min<size_t>(data[at + 3] % 16 + 1, size - at - 4);
    at += 4;
    for (size_t i = 0; i < length && offset + i < file.size(); ++i) file[offset + i] = data[at + i];
    at += length;
  }
  if (fixChecksum) {
    TDatabaseInfo info;
    std::copy(file.begin(), file.begin() + dbfile::DatabaseRecordSize, info.Image().begin());
    info.SetChecksum(info.ComputeChecksum());
    std::copy(info.Image().begin(), info.Image().end(), file.begin());
  }
  const std::string path = Directory() + "case.vor";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
  }
  TVorDataBase db;
  db.SetDataBaseName(path);
  db.SetLockRetryMaximum(1);
  db.SetLockRetryInterval(0);
  try {
    db.Open();
    TStringList names;
    db.GetTableNames(names, false);
    for (int i = 0; i < names.Count() && i < 4; ++i) {
      try {
        ReadTable(db, names[i]);
      } catch (const Exception&) {
      }
    }
    db.Close();
  } catch (const Exception&) {
  }
  if (db.Connected()) {
    std::fprintf(stderr, "still connected after a failure\n");
    std::abort();
  }
  return 0;
}
