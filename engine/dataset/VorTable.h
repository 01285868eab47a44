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
#include "engine/index/IndexDefSource.h"
#include "engine/tables/RestructureDefs.h"
#include "platform/data/MasterDataLink.h"

class TDataSource;

// What a restructure may change besides fields and indexes; any of the first three rebuilds
// the table.
struct TRestructureOptions {
  // The rebuilt table numbers its records afresh: its auto-increment field gives the copied
  // records AutoIncValue + 1, + 2, ... in the order of their slots. Without it the values are
  // copied as they are and the counter never falls below the highest of them.
  bool KeepAutoInc = false;
  uint32_t AutoIncValue = 0;
  bool ChangeBlobSize = false;
  int32_t BlobSize = 0;  // 64 to 65536
  bool ChangeSortOrder = false;
  TSortOrder SortOrder = soANSI;
  // A value that cannot be converted to its field's new type (one out of the new type's
  // range included) refuses the whole restructure, and the table stays as it was. Without
  // it such a value is stored as null and counted.
  bool RefuseFailedConversions = false;
};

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
  // The same from restructure definitions, for tables whose structure is given in code: the
  // names are not checked against the rules for user objects.
  void SetTableDefFromRSDefs(bool memory, const TRestructureFieldDefs& fieldDefs,
                             const TRestructureIndexDefs& indexDefs);
  // Deletes the table (which must be closed) from its database.
  void DeleteTable();

  // ---- Restructuring ----
  // The new structure, to be edited by the caller: made on first use from the stored
  // definitions (each item continuing its current field or index), dropped when the table
  // opens.
  TRestructureFieldDefs& RestructureFieldDefs();
  TRestructureIndexDefs& RestructureIndexDefs();
  // Gives the closed table the structure of the restructure definitions, on an exclusive
  // connection. The database file is first copied to "<name>.vkz" beside it. Returns the
  // number of values that could not be converted (stored as null); a restructure that would
  // lose a record or a key, that the options refuse, or whose progress is cancelled fails
  // instead and leaves the table as it was.
  int RestructureTable(const TRestructureOptions& options = {});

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

  struct TFieldSource {
    std::string Name;
    TFieldType DataType;
    int32_t Size;
    bool Required;
  };
  static TIndexDefSource IndexSource(const std::string& name, const std::string& fields,
                                     TIndexOptions options, const std::string& descFields,
                                     const std::string& caseInsFields);
  // SetTableDef's work; trustedNames skips the object-name rules.
  void BuildTableDef(bool memory, const char* context, bool trustedNames,
                     const std::vector<TFieldSource>& fields,
                     const std::vector<TIndexDefSource>& indexes);

  void LoadRestructureSources();
  // Stores TableDef() as the table's definition under old's table id and creation date.
  void StoreDefinitionInPlaceOf(const TTableDef& old, const TRestructureDescription& description);
  void DropRestructureDefs();
  int InternalRestructureTable(TRestructureFieldDefs& fields, TRestructureIndexDefs& indexes,
                               TFieldDefs& destFields, TIndexDefs& destIndexes,
                               const TRestructureOptions& options);
  void RestructureIndexesOnly(TFieldDefs& destFields, TIndexDefs& destIndexes, const TTableDef& old,
                              const TRestructureDescription& description);
  void RestructureNamesOnly(const TRestructureFieldDefs& fields,
                            const TRestructureIndexDefs& indexes,
                            const TRestructureDescription& description);
  int RebuildFromCopy(const TRestructureFieldDefs* fields, const std::string& copyFile,
                      const TRestructureDescription& description,
                      const TRestructureOptions& options);
  void RestoreFromCopy(const TTableDef& old, const std::string& copyFile,
                       uint32_t lastAutoIncValue);
  // The table's auto-increment counter as stored now.
  uint32_t StoredLastAutoIncValue();

  // The current definitions the restructure definitions continue, and the definitions.
  std::unique_ptr<TFieldDefs> FRestructureSourceFields;
  std::unique_ptr<TIndexDefs> FRestructureSourceIndexes;
  std::unique_ptr<TRestructureFieldDefs> FRestructureFieldDefs;
  std::unique_ptr<TRestructureIndexDefs> FRestructureIndexDefs;
  // Set once a restructure has changed the stored table: from then on a failure puts it back.
  bool FTableTouched = false;
  std::string FIndexFieldNamesText;
  // The index name set while closed, resolved when the table opens.
  std::string FWantedIndexName;
  bool FStoreDefs = false;
  TMasterDataLink FMasterLink;
};
