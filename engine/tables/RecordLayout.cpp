/*
 * Classifies field types for record storage: which ones a table can hold, which are blob kinds,
 * and how many bytes each fixed type takes.
 */
#include "engine/tables/RecordLayout.h"

#include "engine/schema/FieldTypes.h"

bool IsStorableFieldType(int fieldType) {
  switch (fieldType) {
    case ftString:
      return true;
    default:
      // Any type with a nonzero fixed size is storable; ftString has size 0 because its size is
      // set per field.
      return FixedFieldSize(fieldType) != 0;
  }
}

bool IsBlobFieldType(int fieldType) {
  // This range test counts every enumerator from ftBlob to ftFmtMemo as a blob kind.
  return fieldType >= ftBlob && fieldType <= ftFmtMemo;
}

int32_t FixedFieldSize(int fieldType) {
  switch (fieldType) {
    case ftSmallint:
    case ftWord:
      return 2;
    case ftInteger:
    case ftAutoInc:
      return 4;
    case ftBoolean:
      return 1;
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
      return 8;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
      // A blob field stores only its chain reference in the record.
      return record::BlobRefSize;
    default:
      return 0;
  }
}
