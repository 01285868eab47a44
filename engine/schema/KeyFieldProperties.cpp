/*
 * Builds, on first use, one shared table that describes how each field of a key field item is
 * streamed: the property's name, its kind (boolean, 32-bit integer, string or enumeration) and the
 * member it reads and writes.
 */
#include "engine/schema/KeyFieldProperties.h"

#include <memory>

#include "engine/schema/FieldTypeNames.h"

const TPropertyTable<TKeyFieldItem>& KeyFieldItemProperties() {
  using Item = TKeyFieldItem;
  // C++ initializes a function-local static once, even when first calls overlap, so every call
  // returns the same table and its address stays valid.
  static const auto table = [] {
    auto t = std::make_unique<TPropertyTable<Item>>("TKeyFieldItem");
    // The order of the Add calls is the stored order; DataType goes through the streamed type
    // names as an enumeration, read and written as its integer ordinal.
    t->AddBooleanField("CaseInsensitive", &Item::CaseInsensitive)
        .AddBooleanField("Descending", &Item::Descending)
        .AddInt32Field("FieldSize", &Item::FieldSize)
        .AddEnumeration(
            "DataType", StreamedFieldTypeNames(), [](const Item& i) { return int{i.DataType}; },
            [](Item& i, int v) { i.DataType = static_cast<TFieldType>(v); })
        .AddBooleanField("IsVariable", &Item::IsVariable)
        .AddStringField("FieldName", &Item::FieldName)
        .AddInt32Field("RecBufOffset", &Item::RecBufOffset)
        .AddInt32Field("NullFlagOffset", &Item::NullFlagOffset)
        .AddInt32Field("PhysicalFieldNo", &Item::PhysicalFieldNo)
        .AddStringField("IndexName", &Item::IndexName)
        .AddBooleanField("Hidden", &Item::Hidden)
        .AddInt32Field("SizeMarkerOffset", &Item::SizeMarkerOffset)
        .AddInt32Field("KeyIndex", &Item::KeyIndex);
    return t;
  }();
  return *table;
}
