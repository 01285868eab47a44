// Helpers of the engine dataset tests: a dataset that exposes the engine side without the
// framework's record protocol, tables of a given shape created through a connection, and
// field access by name.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConnTestSupport.h"
#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorDataSet.h"
#include "engine/index/DeriveIndexDef.h"
#include "engine/storage/LittleEndian.h"
#include "engine/tables/RecordLayout.h"
#include "engine/tables/TableHeader.h"
#include "platform/Stream.h"

namespace ds_test {

using conn_test::EngineError;
using conn_test::EngineErrorOf;
using conn_test::FieldSpec;

// The engine side of a dataset, driven directly: the framework's own record protocol is
// the table dataset's, so its operations here do nothing.
class TTestDataSet : public TVorDataSet {
 public:
  using TVorDataSet::TVorDataSet;
  ~TTestDataSet() override = default;

  // Field values of RecBuf by name.
  int Pos(const std::string& name) const {
    const int position = FieldPosition(name);
    EXPECT_GE(position, 0) << name;
    return position;
  }
  void Set(const std::string& name, const Variant& value) {
    DataSetSetFieldDataToRecBufAsVariant(RecBuf(), Pos(name), value);
  }
  Variant Get(const std::string& name) { return Get(RecBuf(), name); }
  Variant Get(const uint8_t* buffer, const std::string& name) {
    return DataSetGetFieldDataFromRecBufAsVariant(buffer, Pos(name));
  }
  void SetMemo(const std::string& name, const std::string& text) {
    TMemoryStream stream;
    stream.WriteString(text);
    DataSetSetFieldStreamFromRecBuf(RecBuf(), Pos(name), stream, text.empty());
  }
  std::string GetMemo(const std::string& name) { return GetMemo(RecBuf(), name); }
  std::string GetMemo(const uint8_t* buffer, const std::string& name) {
    TMemoryStream stream;
    bool isNull = false;
    DataSetGetFieldDataFromRecBuf(Pos(name), isNull, stream, buffer);
    stream.SetPosition(0);
    return isNull ? std::string() : stream.ReadString();
  }
  // A new record with the given values, stored at once.
  void Add(const std::vector<std::pair<std::string, Variant>>& values, bool autoInc = true) {
    InitRecordBuffer();
    for (const auto& [name, value] : values) Set(name, value);
    AddRecord(autoInc);
  }
  uint32_t Address() { return GetTrailerAddress(RecBuf()); }
  uint32_t RecordID() { return le::GetU32(RecBuf() + record::RecordIDOffset); }
  int32_t RecNo() { return GetTrailerRecNo(RecBuf()); }
  // Sets the state the framework would be in (field privileges follow it).
  void ForceState(TDataSetState state) { SetState(state); }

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

// An index as a caller asks for it.
inline TIndexDefSource Ix(const std::string& name, const std::string& fields, uint32_t options = 0,
                          const std::string& descFields = "",
                          const std::string& caseInsFields = "") {
  TIndexDefSource source;
  source.Name = name;
  source.Fields = fields;
  source.Options = options;
  source.DescFields = descFields;
  source.CaseInsFields = caseInsFields;
  return source;
}

struct TableSpec {
  std::string Name;
  std::vector<FieldSpec> Fields;
  std::vector<TIndexDefSource> Indexes;
  bool Memory = true;
  TEncryptionLevel Encryption = encNone;
};

// Creates the table through the connection.
inline void CreateTable(TVorDataBase& db, const TableSpec& spec) {
  TTableDef def;
  conn_test::BuildDefinition(def, spec.Name, spec.Fields, spec.Memory);
  DeriveIndexDefs(spec.Indexes,
                  {def.InternalFields(), spec.Memory, def.KeyFields(), def.InternalIndexDefs()});
  def.SetEncryptionLevel(spec.Encryption);
  db.CreateTable(def, true);
}

// An open dataset on a table of the connection.
inline std::unique_ptr<TTestDataSet> OpenDataSet(TVorDataBase& db, const std::string& table,
                                                 bool memory = true,
                                                 const std::string& index = "") {
  auto ds = std::make_unique<TTestDataSet>();
  ds->SetDataBase(&db);
  ds->SetTableName(table);
  ds->SetMemory(memory);
  if (!index.empty()) ds->SetCurrentIndexName(index);
  ds->DataSetOpen();
  return ds;
}

// A connection to "MEMORY", connected.
inline std::unique_ptr<TVorDataBase> MemoryDataBase() {
  auto db = std::make_unique<TVorDataBase>();
  db->SetDataBaseName(vordb::MemoryDatabaseName);
  db->Open();
  return db;
}

// Every record of the current index in order, from DataSetFirst on, as the values of one
// field.
inline std::vector<Variant> Walk(TTestDataSet& ds, const std::string& field) {
  std::vector<Variant> values;
  for (bool ok = ds.DataSetFirst(); ok; ok = ds.DataSetNext()) values.push_back(ds.Get(field));
  return values;
}

}  // namespace ds_test
