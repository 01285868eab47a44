// What filter expressions need from a dataset: its fields by name, and the value of a
// field in the record under test. The dataset implements IFilterDataSet; the filter
// manager hands TVorExprParser a field-value callback that reads its filter buffer, and
// the dataset's collation (SortFunctionFor its sort order).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/dataset/FilterValue.h"
#include "engine/schema/FieldTypes.h"
#include "platform/data/DataSetTypes.h"

// A dataset's FilterOptions (TFilterOptions, foCaseInsensitive, foNoPartialCompare) are the
// dataset framework's.

// The field types a filter may compare, by the class library's ordinal: entry i is the
// type written for a field of type i. Datasets hand over the identity map.
constexpr int FieldTypeMapSize = 36;
using TFieldTypeMap = std::array<uint8_t, FieldTypeMapSize>;
constexpr TFieldTypeMap IdentityFieldTypeMap() {
  TFieldTypeMap map{};
  for (int i = 0; i < FieldTypeMapSize; ++i) map[i] = static_cast<uint8_t>(i);
  return map;
}

// A dataset field as filters see it. FieldNo is 1-based; 0 means "no field".
struct TFilterField {
  int FieldNo = 0;
  std::string FieldName;
  TFieldType DataType = ftUnknown;
};

class IFilterDataSet {
 public:
  virtual ~IFilterDataSet() = default;
  // The field of that name, compared without regard to case; FieldNo 0 when there is
  // none.
  virtual TFilterField FindField(const std::string& name) const = 0;
  // The field's value in the dataset's current record: Null when it has none. Used only
  // when no field-value callback is set.
  virtual TFilterValue CurrentFieldValue(int fieldNo) const = 0;
};

// The value of the field with index fieldIndex (FieldNo - 1) in the record under test.
using TFieldValueFunc = std::function<TFilterValue(int fieldIndex)>;
