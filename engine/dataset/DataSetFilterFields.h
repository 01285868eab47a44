// The fields of an engine dataset as filter expressions see them: found by name in the
// record layout (FieldNo is the layout position + 1), and their values in a record buffer
// as filter values. Numbers and date-times are read as the doubles the record and the index
// keys hold, so that a filter compares exactly what an index search compares.
#pragma once

#include <cstdint>
#include <string>

#include "engine/dataset/FilterDataSet.h"
#include "engine/dataset/FilterValue.h"
#include "platform/Variant.h"

class TVorDataSet;

class TDataSetFilterFields : public IFilterDataSet {
 public:
  explicit TDataSetFilterFields(TVorDataSet& dataSet) : FDataSet(dataSet) {}

  TFilterField FindField(const std::string& name) const override;
  // The field's value in the dataset's RecBuf.
  TFilterValue CurrentFieldValue(int fieldNo) const override;
  // The value of the field at layout position fieldIndex in a dataset record buffer.
  TFilterValue ValueIn(const uint8_t* buffer, int fieldIndex) const;

 private:
  TVorDataSet& FDataSet;
};

// A field value as a filter value, by the field's type; Null for a null variant.
TFilterValue FilterValueOf(const Variant& value, TFieldType fieldType);
