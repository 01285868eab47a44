// Helpers of the filtered-dataset tests: an in-memory table with a non-unique, a descending,
// a unique and a string index, filled from rows given as values; filtering it and reading
// the passing records back in both directions; and the one-by-one evaluation of a filter
// over the unfiltered records that the filtered ones must equal.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataSetTestSupport.h"
#include "engine/dataset/DataSetFilterFields.h"
#include "engine/dataset/FilterMgr.h"
#include "engine/dataset/VorExprParser.h"

namespace filter_table {

using namespace ds_test;

// One record: K unique, X small integer (non-unique index), Y integer (descending index),
// P float (no index), Name text (index Name;X, case-insensitive when the table says so),
// Act boolean (index).
struct TRow {
  int K = 0;
  std::optional<int> X, Y;
  std::optional<double> P;
  std::optional<std::string> Name;
  std::optional<bool> Act;
};

struct TTableShape {
  TSortOrder SortOrder = soASCII;
  bool NameCaseInsensitive = false;
};

inline std::unique_ptr<TTestDataSet> CreateFilterTable(TVorDataBase& db, const TTableShape& shape,
                                                       const std::string& index = "ixK") {
  TTableDef def;
  conn_test::BuildDefinition(def, "F",
                             {{"K", ftInteger},
                              {"X", ftSmallint},
                              {"Y", ftInteger},
                              {"P", ftFloat},
                              {"Name", ftString, 8},
                              {"Act", ftBoolean}},
                             true);
  DeriveIndexDefs({Ix("ixK", "K", ixopt::Unique), Ix("ixX", "X"), Ix("ixY", "Y", ixopt::Descending),
                   Ix("ixName", "Name;X", shape.NameCaseInsensitive ? ixopt::CaseInsensitive : 0),
                   Ix("ixAct", "Act")},
                  {def.InternalFields(), true, def.KeyFields(), def.InternalIndexDefs()});
  def.SetSortOrder(shape.SortOrder);
  db.CreateTable(def, true);
  return OpenDataSet(db, "F", true, index);
}

inline Variant V(const std::optional<int>& v) {
  return v ? Variant(*v) : Variant::Null();
}
inline Variant V(const std::optional<double>& v) {
  return v ? Variant(*v) : Variant::Null();
}
inline Variant V(const std::optional<std::string>& v) {
  return v ? Variant(*v) : Variant::Null();
}
inline Variant V(const std::optional<bool>& v) {
  return v ? Variant(*v) : Variant::Null();
}

inline void AddRow(TTestDataSet& ds, const TRow& r) {
  ds.Add({{"K", r.K},
          {"X", V(r.X)},
          {"Y", V(r.Y)},
          {"P", V(r.P)},
          {"Name", V(r.Name)},
          {"Act", V(r.Act)}});
}

// Switches filtering on with the text and options, as a table's Filtered does.
inline void Filter(TTestDataSet& ds, const std::string& text, TFilterOptions options = 0) {
  ds.SetFilter(text);
  ds.SetFilterOptions(options);
  ds.PrepareFilter();
}

// The K values of the records First/Next visit.
inline std::vector<int> Forward(TTestDataSet& ds) {
  std::vector<int> keys;
  for (bool ok = ds.DataSetFirst(); ok; ok = ds.DataSetNext()) {
    keys.push_back(static_cast<int>(ds.Get("K").AsInteger()));
  }
  return keys;
}

// The K values of the records Last/Prior visit, put back into forward order.
inline std::vector<int> Backward(TTestDataSet& ds) {
  std::vector<int> keys;
  for (bool ok = ds.DataSetLast(); ok; ok = ds.DataSetPrior()) {
    keys.push_back(static_cast<int>(ds.Get("K").AsInteger()));
  }
  std::reverse(keys.begin(), keys.end());
  return keys;
}

// The records of the (range of the) current index without filter: address and record.
struct TStoredRecord {
  uint32_t Address;
  std::vector<uint8_t> Buffer;
};

inline std::vector<TStoredRecord> Unfiltered(TTestDataSet& ds) {
  std::vector<TStoredRecord> records;
  for (bool ok = ds.DataSetFirst(); ok; ok = ds.DataSetNext()) {
    records.push_back(
        {ds.Address(), std::vector<uint8_t>(ds.RecBuf(), ds.RecBuf() + ds.RecBufSize())});
  }
  return records;
}

// The addresses of the records for which the filter is true, evaluated one by one over the
// given records (in their order, or by address inside an SQL statement).
inline std::vector<uint32_t> EvaluateEach(TTestDataSet& ds,
                                          const std::vector<TStoredRecord>& records,
                                          const std::string& text, TFilterOptions options,
                                          bool inQuery) {
  TDataSetFilterFields fields(ds);
  TVorExprParser parser(fields, IdentityFieldTypeMap(), options, text);
  const uint8_t* current = nullptr;
  parser.SetCompareFunc(ds.SortFunction());
  parser.SetFieldValueFunc([&](int index) { return fields.ValueIn(current, index); });
  parser.SetSqlNulls(inQuery);
  parser.BuildNodeTree();
  std::vector<uint32_t> passing;
  for (const TStoredRecord& r : records) {
    current = r.Buffer.data();
    if (parser.EvaluateTree()) passing.push_back(r.Address);
  }
  if (inQuery) std::sort(passing.begin(), passing.end());
  return passing;
}

// The addresses First/Next visit.
inline std::vector<uint32_t> ForwardAddresses(TTestDataSet& ds) {
  std::vector<uint32_t> addresses;
  for (bool ok = ds.DataSetFirst(); ok; ok = ds.DataSetNext()) addresses.push_back(ds.Address());
  return addresses;
}

inline std::vector<uint32_t> BackwardAddresses(TTestDataSet& ds) {
  std::vector<uint32_t> addresses;
  for (bool ok = ds.DataSetLast(); ok; ok = ds.DataSetPrior()) addresses.push_back(ds.Address());
  std::reverse(addresses.begin(), addresses.end());
  return addresses;
}

}  // namespace filter_table
