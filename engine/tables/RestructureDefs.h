// The new structure of a table, as lists of field and index definitions that each name the
// current definition they continue (or none, for a new one). Validation compares them with
// the current definitions: every item gets a change status (RestructureDescription.h), each
// list the highest status of its items and of what was deleted, and every finding becomes a
// line of Log. The statuses decide how much a restructure rewrites.
//
// Invariants:
// - Validation never changes names, types or links; only statuses and the log.
// - A key's size counts each field of the index once, whatever case or order flags it has.
// - The source definitions (SourceDefs, an index item's SourceDef) are not owned: they must
//   outlive the lists that name them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/tables/RestructureDescription.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/IndexDefs.h"

class TStringList;

// "Unchanged Item" ... "Data Loss Possible"; "" for a value that is no status.
std::string ChangeStatusText(uint8_t status);
// Whether the values of a field of type source cannot become values of type target.
bool IncompatibleConversion(uint8_t source, uint8_t target);

class TRestructureFieldDef {
 public:
  uint8_t ChangeStatus = csUnchanged;
  bool Required = false;
  int32_t Size = 0;
  std::string Name;
  uint8_t DataType = ftUnknown;
  int32_t Precision = 0;
  // The current field this one continues; empty for a new field.
  std::string SourceName;

  void Assign(const TFieldDef& source);
  void Assign(const TRestructureFieldDef& source) { *this = source; }
  // Adds the definition this item describes to target.
  void AssignTo(TFieldDefs& target) const;
};

class TRestructureFieldDefs {
 public:
  TRestructureFieldDefs() = default;
  TRestructureFieldDefs(const TRestructureFieldDefs&) = delete;
  TRestructureFieldDefs& operator=(const TRestructureFieldDefs&) = delete;

  uint8_t ChangeStatus() const { return FChangeStatus; }
  void SetChangeStatus(uint8_t value) { FChangeStatus = value; }
  TStringList* Log() const { return FLog; }
  void SetLog(TStringList* log) { FLog = log; }
  const TFieldDefs* SourceDefs() const { return FSourceDefs; }
  void SetSourceDefs(const TFieldDefs* defs) { FSourceDefs = defs; }

  int Count() const { return static_cast<int>(FItems.size()); }
  TRestructureFieldDef& Items(int i) { return *FItems.at(static_cast<size_t>(i)); }
  const TRestructureFieldDef& Items(int i) const { return *FItems.at(static_cast<size_t>(i)); }
  TRestructureFieldDef& Add();
  void Delete(int i);
  void Clear() { FItems.clear(); }

  // One item per source definition, in order; the log, the sources and the overall status
  // are not copied.
  void Assign(const TFieldDefs& source);
  void Assign(const TRestructureFieldDefs& source);
  void AssignTo(TFieldDefs& target) const;

  TRestructureFieldDef& AddFieldDef(const std::string& name, uint8_t dataType, int32_t size);
  // Exact (case-sensitive) match on Name; nullptr when none.
  TRestructureFieldDef* FindByName(const std::string& name);
  const TRestructureFieldDef* FindByName(const std::string& name) const;
  // nullptr without SourceDefs; EDatabaseError "Field '%s' not found" when it has no such
  // field.
  const TFieldDef* FindSourceDef(const std::string& name) const;

  // Sets every item's status and the overall one against the prior definitions (none: every
  // item is new).
  void Validate(const TFieldDefs* prior);

 private:
  void AddLog(const std::string& line) const;

  uint8_t FChangeStatus = csUnchanged;
  TStringList* FLog = nullptr;
  const TFieldDefs* FSourceDefs = nullptr;
  std::vector<std::unique_ptr<TRestructureFieldDef>> FItems;
};

class TRestructureIndexDef {
 public:
  // The current index this one continues; nullptr for a new index.
  const TIndexDef* SourceDef = nullptr;
  uint8_t ChangeStatus = csUnchanged;
  std::string CaseInsFields;
  std::string Name;
  std::string Fields;
  std::string DescFields;
  TIndexOptions Options = 0;

  void Assign(const TIndexDef& source);
  void Assign(const TRestructureIndexDef& source) { *this = source; }
  void AssignTo(TIndexDefs& target) const;
};

class TRestructureIndexDefs {
 public:
  TRestructureIndexDefs() = default;
  TRestructureIndexDefs(const TRestructureIndexDefs&) = delete;
  TRestructureIndexDefs& operator=(const TRestructureIndexDefs&) = delete;

  uint8_t ChangeStatus() const { return FChangeStatus; }
  void SetChangeStatus(uint8_t value) { FChangeStatus = value; }
  TStringList* Log() const { return FLog; }
  void SetLog(TStringList* log) { FLog = log; }
  int32_t MaxKeySize = 500;
  int32_t MaxKeyFieldCount = 32;

  int Count() const { return static_cast<int>(FItems.size()); }
  TRestructureIndexDef& Items(int i) { return *FItems.at(static_cast<size_t>(i)); }
  const TRestructureIndexDef& Items(int i) const { return *FItems.at(static_cast<size_t>(i)); }
  TRestructureIndexDef& Add();
  void Delete(int i);
  void Clear() { FItems.clear(); }

  void Assign(const TIndexDefs& source);
  void Assign(const TRestructureIndexDefs& source);
  void AssignTo(TIndexDefs& target) const;

  // Case-insensitive and descending options also make the field list their own.
  TRestructureIndexDef& AddIndexDef(const std::string& name, const std::string& fields,
                                    TIndexOptions options);
  TRestructureIndexDef* FindByName(const std::string& name);
  // The SourceDef of the first item that continues source, or nullptr.
  const TIndexDef* FindBySource(const TIndexDef* source) const;

  // Raises a plain Exception for a key field that fieldDefs lacks and for a key that is too
  // long or has too many fields.
  void ValidateKeys(const TRestructureFieldDefs& fieldDefs) const;
  // The field statuses must be set (fieldDefs validated) first.
  void Validate(const TIndexDefs* prior, const TRestructureFieldDefs& fieldDefs);

 private:
  void AddLog(const std::string& line) const;
  uint8_t CompareIndex(const TIndexDefs& prior, int position,
                       const TRestructureFieldDefs& fieldDefs) const;

  uint8_t FChangeStatus = csUnchanged;
  TStringList* FLog = nullptr;
  std::vector<std::unique_ptr<TRestructureIndexDef>> FItems;
};

// The names of a ";"-separated field list, taken literally; none for an empty list.
std::vector<std::string> SplitFieldList(const std::string& list);
