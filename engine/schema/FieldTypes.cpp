#include "engine/schema/FieldTypes.h"

#include <array>

#include "platform/Exception.h"

namespace {

constexpr std::array<const char*, ftDataSet + 1> FieldTypeNames = {
    "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
    "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
    "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
    "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
    "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet"};

}  // namespace

std::string FieldTypeName(int fieldType) {
  if (fieldType < 0 || fieldType >= static_cast<int>(FieldTypeNames.size()))
    return std::to_string(fieldType);
  return FieldTypeNames[fieldType];
}

uint8_t CoreDataSize(uint8_t FieldType) {
  switch (FieldType) {
    case ftString:
    case ftSmallint:
    case ftWord:
    case ftWideString:
      return 2;
    case ftInteger:
    case ftAutoInc:
      return 4;
    case ftBoolean:
      return 1;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
      return 8;
    default:
      throw Exception("Error in setting CoreDataSize - field type not found: " +
                      FieldTypeName(FieldType));
  }
}
