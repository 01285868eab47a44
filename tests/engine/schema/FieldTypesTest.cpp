/*
 * Checks CoreDataSize against a table of known sizes for every byte value from 0 to 255. Any type
 * not in the table must throw an Exception whose message ends in FieldTypeName of that type.
 * FieldTypeName gives the symbolic name for types it knows and the decimal text for others, as 200
 * shows.
 */
#include "engine/schema/FieldTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/Exception.h"

namespace {

TEST(FieldTypesTest, CoreDataSizeByFieldType) {
  const std::vector<std::pair<int, int>> sizes = {
      {ftString, 2},  {ftSmallint, 2}, {ftWord, 2},     {ftWideString, 2}, {ftInteger, 4},
      {ftAutoInc, 4}, {ftBoolean, 1},  {ftFloat, 8},    {ftCurrency, 8},   {ftBCD, 8},
      {ftDate, 8},    {ftTime, 8},     {ftDateTime, 8},
  };
  // Types missing from sizes must throw. ADD_FAILURE rather than FAIL keeps the loop going, so
  // every wrongly accepted type is reported in one run.
  for (int type = 0; type <= 255; ++type) {
    auto known =
        std::find_if(sizes.begin(), sizes.end(), [type](const auto& s) { return s.first == type; });
    if (known != sizes.end()) {
      EXPECT_EQ(CoreDataSize(static_cast<uint8_t>(type)), known->second) << type;
      continue;
    }
    try {
      CoreDataSize(static_cast<uint8_t>(type));
      ADD_FAILURE() << "no exception for type " << type;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                "Error in setting CoreDataSize - field type not found: " + FieldTypeName(type));
    }
  }
  try {
    CoreDataSize(15);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Error in setting CoreDataSize - field type not found: ftBlob");
  }
  EXPECT_EQ(FieldTypeName(ftUnknown), "ftUnknown");
  EXPECT_EQ(FieldTypeName(ftTypedBinary), "ftTypedBinary");
  EXPECT_EQ(FieldTypeName(ftDataSet), "ftDataSet");
  EXPECT_EQ(FieldTypeName(200), "200");
}

}  // namespace
