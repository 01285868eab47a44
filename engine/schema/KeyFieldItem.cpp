/*
 * Copies a key field's properties and checks that a string field has a size marker.
 */
#include "engine/schema/KeyFieldItem.h"

#include "platform/Exception.h"

void TKeyFieldItem::Assign(const TKeyFieldItem& source) {
  *this = source;
  VOR_ASSERT(!(DataType == ftString && SizeMarkerOffset == 0),
             "Internal status error in assign KeyField", "vorIndexUnit");
}
