/*
 * Gives the byte width of each fixed-size field type's core as stored in records and keys, and
 * throws for any type without one.
 */
#include "engine/schema/FieldTypes.h"

#include "platform/Exception.h"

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
      // Any type not listed above, ftUnknown included, ends here.
      throw Exception("Error in setting CoreDataSize - field type not found: " +
                      FieldTypeName(FieldType));
  }
}
