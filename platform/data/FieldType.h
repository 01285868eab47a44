// The class library's field types and field kinds. Tables store a field's type by these
// ordinals, so the values are part of the file format and must never change.
#pragma once

#include <cstdint>
#include <string>

enum TFieldType : uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftADT = 26,
  ftArray = 27,
  ftReference = 28,
  ftDataSet = 29,
};

// Where a field's value comes from: the record (data), the dataset's OnCalcFields handler
// (calculated), another dataset found by key (lookup), or the dataset itself.
enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };

// The class library's name of a field type ("ftBlob"); the decimal ordinal when the
// class library has no such type.
std::string FieldTypeName(int fieldType);

// The kinds whose values live in blob chains and are read and written through streams.
inline bool IsBlobType(TFieldType type) {
  return type >= ftBlob && type <= ftTypedBinary;
}
