// The table component: one table of a connection, ordered by an index chosen by name or by
// field names, searchable by key values, restricted to a key range, following a master
// dataset (master-detail), and able to create its table from field and index definitions.
//
// Invariants:
// - A range (SetRange, or the master's values for a detail table) stays until CancelRange,
//   an index change or closing.
// - Key values go into the key and range buffers only through the current index's fields, and
//   never more of them than the index has: too many values are refused (9997, and the
//   master-detail error for master fields) before any buffer changes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/VorBaseTable.h"
#include "platform/data/MasterDataLink.h"

class TDataSource;

class TVorTable : public TVorBaseTable {
 public:
  explicit TVorTable(TComponent* owner = nullptr);
  ~TVorTable() override;

  // ---- Properties ----
  bool StoreDefs() const { return FStoreDefs; }
  void SetStoreDefs(bool value) { FStoreDefs = value; }
  void SetTableName(const std::string& name);
  void SetMemory(bool value);
  // Empty while the hidden "_LogicalRecNo" order is current.
  std::string IndexName() const;
  void SetIndexName(const std::string& name);
  std::string IndexFieldNames() const;
  void SetIndexFieldNames(const std::string& names);
  const std::string& MasterFields() const { return FMasterLink.FieldNames(); }
  void SetMasterFields(const std::string& names);
  TDataSource* MasterSource() const { return FMasterLink.DataSource(); }
  void SetMasterSource(TDataSource* source);

  // ---- Keys and ranges ----
  // The i-th field of the current index.
  TField* GetIndexField(int index);
  int IndexFieldCount();
  // The fields of the named index take the values in order (as many as given) in the
  // buffer the state selects.
  void SetIndexFields(const std::vector<Variant>& values, const std::string& indexName);
  // The first record whose leading index fields equal the values; false (and the position
  // kept) when there is none.
  bool FindKey(const std::vector<Variant>& values);
  // The first record at or after the values (or the last one before, when none follows).
  void FindNearest(const std::vector<Variant>& values);
  void SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues);
  void CancelRange();

  // ---- Definitions ----
  // Builds TableDef() from field and index definitions.
  void SetTableDef(bool memory, TFieldDefs& fieldDefs, TIndexDefs& indexDefs);
  // Deletes the table (which must be closed) from its database.
  void DeleteTable();

  // ---- Framework ----
  TDataSource* GetDataSource() override { return FMasterLink.DataSource(); }
  void GetDetailLinkFields(std::vector<TField*>& masterFields,
                           std::vector<TField*>& detailFields) override;
  void Loaded() override;
  // The caller changed the field or index definitions: they are to be kept.
  void DefChanged() override { FStoreDefs = true; }

 protected:
  void InternalOpen() override;
  void DoOnNewRecord() override;
  void PrepareOpen() override;
  void BuildTableDefinition() override;

 private:
  // The definition of the named index (ignoring case); 9997 with "Index %s" under context.
  TIndexDef& IndexDefByName(const std::string& name, const char* context);
  std::vector<std::string> CurrentIndexFieldNames();
  void ApplyMasterRange();
  bool MasterLinkActive() const;
  void MasterChanged();
  void MasterDisabled();

  std::string FIndexFieldNamesText;
  // The index name set while closed, resolved when the table opens.
  std::string FWantedIndexName;
  bool FStoreDefs = false;
  TMasterDataLink FMasterLink;
};
