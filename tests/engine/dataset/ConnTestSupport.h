// Helpers of the connection and table tests: the engine error an action raises, with the
// context its log line names, and table definitions of a given shape.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorTable.h"
#include "engine/storage/DBLogger.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/TableDef.h"
#include "support/TestDir.h"

namespace conn_test {

using test_support::ScratchDir;

struct EngineError {
  int Code = 0;
  std::string Message;
  std::string LogLine;  // the engine log line of the raise, which names the context

  bool HasContext(const std::string& context) const {
    return LogLine.find(" " + context + " : ") != std::string::npos;
  }
};

// The engine error fn raised (Code 0 when none; -1 for another exception).
inline EngineError EngineErrorOf(const std::function<void()>& fn) {
  EngineError error;
  try {
    fn();
  } catch (const EVorDatabaseError& e) {
    error.Code = e.ErrorCode;
    error.Message = e.Message();
    const std::vector<std::string> lines = EngineLogger().LinesSnapshot();
    if (!lines.empty()) error.LogLine = lines.back();
  } catch (const std::exception& e) {
    error.Code = -1;
    error.Message = e.what();
  }
  return error;
}

struct FieldSpec {
  const char* Name;
  TFieldType Type;
  int32_t DeclaredSize = 0;  // strings only
};

// A definition as a dataset builds one: the fields laid out, one unique index on the first
// field.
inline void BuildDefinition(TTableDef& def, const std::string& name,
                            const std::vector<FieldSpec>& fields, bool memory) {
  def.SetTableName(name);
  def.SetAltName(name);
  def.SetMemory(memory);
  TInternalFields& layout = def.InternalFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    TInternalFieldItem& field = layout.Add();
    field.SetFieldName(fields[i].Name);
    field.SetFieldNo(static_cast<int32_t>(i));
    field.SetFieldIndex(static_cast<int32_t>(i));
    field.SetDataType(fields[i].Type);
    if (fields[i].Type == ftString) {
      field.SetFieldSize(fields[i].DeclaredSize + 1);
      field.SetIsVariable(true);
    }
    if (field.IsBlob()) def.SetUsesBlobs(true);
  }
  layout.SetDefaultOffsets();
  layout.BuildIndexMap();
  def.SetRecordSize(layout.RecordSize());
}

// A new database file in a scratch directory, and connections to it.
class DiskDatabaseTest : public ::testing::Test {
 protected:
  DiskDatabaseTest() : FPath(FDir / "test.vor") {}

  // Creates the file at the given security level (0 plain, 1 encrypted, 2 secured).
  void CreateFile(int level = 0, const std::string& key = "") {
    TVorDataBase creator;
    creator.SetDataBaseName(FPath);
    creator.SetEncrypted(level >= 1);
    creator.SetSecurityEnabled(level >= 2);
    creator.SetMasterKey(key);
    creator.CreateDatabase();
  }

  // A connection configured for the file (not connected).
  void Configure(TVorDataBase& db, bool exclusive = false) {
    db.SetDataBaseName(FPath);
    db.SetExclusive(exclusive);
    db.SetLockRetryMaximum(5);
    db.SetLockRetryInterval(5);
  }

  // Creates a table through the table component: fields and index definitions.
  static void CreateTable(
      TVorDataBase& db, const std::string& name, const std::vector<FieldSpec>& fields,
      const std::vector<std::tuple<std::string, std::string, TIndexOptions>>& indexes = {}) {
    TVorTable table;
    table.SetDataBase(&db);
    table.SetTableName(name);
    for (const FieldSpec& f : fields) table.FieldDefs().Add(f.Name, f.Type, f.DeclaredSize);
    for (const auto& [indexName, indexFields, options] : indexes) {
      table.IndexDefs().Add(indexName, indexFields, options);
    }
    table.CreateTable();
  }

  ScratchDir FDir;
  std::string FPath;
};

}  // namespace conn_test
