// Table definitions of CREATE TABLE and ALTER TABLE: one entry per statement of a script,
// each with its fields (for ALTER TABLE its ADD and DROP actions) and its primary key. The
// engine's SQL component turns an entry into a table definition.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/StmtCodes.h"
#include "engine/sql/StmtItemList.h"
#include "platform/StringList.h"

class TCreateFields;
class TCreateTableList;

class TCreateField {
 public:
  explicit TCreateField(TCreateFields* owner) : Owner(owner) {}
  TCreateFields* Owner;
  std::string FieldName;
  int32_t FieldType = 0;  // TSqlTypeCode
  int32_t Precision = 0;  // FLOAT(p[, s])
  int32_t Scale = 0;
  int32_t Size = 0;       // CHAR(n)
  int32_t BlobType = 0;   // BLOB(n), 1 to 5
  bool MustDrop = false;  // an ALTER TABLE ... DROP action
};

// Unlike the other lists, Items answers null for an index outside 0..Count-1.
class TCreateFields {
 public:
  TCreateFields() = default;
  TCreateFields(const TCreateFields&) = delete;
  TCreateFields& operator=(const TCreateFields&) = delete;
  int Count() const { return static_cast<int>(FItems.size()); }
  TCreateField* Items(int index) const;
  TCreateField* Add(const std::string& fieldName, int32_t fieldType, int32_t precision,
                    int32_t scale, int32_t size, int32_t blobType, bool mustDrop);
  void Clear() { FItems.clear(); }
  // Position of the first field (or, for ALTER TABLE, the first action with the given drop
  // flag) named name without regard to case; -1 when none.
  int IndexOf(const std::string& name) const;
  int IndexOfAction(const std::string& name, bool mustDrop) const;

 private:
  std::vector<std::unique_ptr<TCreateField>> FItems;
};

class TCreateTableItem {
 public:
  explicit TCreateTableItem(TCreateTableList* owner) : Owner(owner) {}
  TCreateTableList* Owner;
  TCreateFields Fields;
  std::string TableName;  // without quotes
  TStringList PrimaryKey;
};

// CREATE TABLE entries, and in a second list the ALTER TABLE entries.
class TCreateTableList : public TStmtItemList<TCreateTableItem, TCreateTableList> {};

// The BLOB(n) subtypes that exist: 1 memo, 2 formatted memo, 3 and 4 blob, 5 graphic.
constexpr bool IsValidBlobType(int64_t n) {
  return n >= 1 && n <= 5;
}
