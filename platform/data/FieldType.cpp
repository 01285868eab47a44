/*
 * Maps a field type ordinal to its name through a table indexed by ordinal, with one entry for
 * each type from ftUnknown to ftDataSet. An ordinal outside the table prints as its decimal
 * number, so 42 gives "42".
 */
#include "platform/data/FieldType.h"

#include <array>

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
