/*
 * Maps filter field lookups onto the dataset's record layout. FindField turns a layout position
 * into a 1-based FieldNo, and CurrentFieldValue subtracts 1 from it again before reading the
 * record buffer. Each value read goes through FilterValueOf, which chooses the kind of filter
 * value from the field's declared type.
 */
#include "engine/dataset/DataSetFilterFields.h"

#include "engine/dataset/VorDataSet.h"

TFilterField TDataSetFilterFields::FindField(const std::string& name) const {
  const int position = FDataSet.FieldPosition(name);
  // A negative position means there is no such field; the default TFilterField has FieldNo 0.
  if (position < 0) return {};
  const TInternalFieldItem& item = FDataSet.RecordMgr().Fields().Items(position);
  return {position + 1, item.FieldName(), item.DataType()};
}

TFilterValue TDataSetFilterFields::CurrentFieldValue(int fieldNo) const {
  return ValueIn(FDataSet.RecBuf(), fieldNo - 1);
}

TFilterValue TDataSetFilterFields::ValueIn(const uint8_t* buffer, int fieldIndex) const {
  const TInternalFieldItem& item = FDataSet.RecordMgr().Fields().Items(fieldIndex);
  return FilterValueOf(FDataSet.DataSetGetFieldDataFromRecBufAsVariant(buffer, fieldIndex),
                       item.DataType());
}

TFilterValue FilterValueOf(const Variant& value, TFieldType fieldType) {
  if (value.IsNull()) return TFilterValue::Null();
  switch (fieldType) {
    case ftString:
      return TFilterValue::FromString(value.AsString());
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
      return TFilterValue::FromInteger(value.AsInteger());
    case ftBoolean:
      return TFilterValue::FromBoolean(value.AsBoolean());
    case ftDate:
    case ftTime:
    case ftDateTime:
      return TFilterValue::FromDateTime(value.AsDateTime());
    default:
      // Every type not listed above is read as a float.
      return TFilterValue::FromFloat(value.AsFloat());
  }
}
