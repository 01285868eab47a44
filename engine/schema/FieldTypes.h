// The engine stores a field's type by the class library's ordinals (platform/data), and lays
// out each type's fixed core the same way in records and keys.
#pragma once

#include <cstdint>

#include "platform/data/FieldType.h"

// Bytes of a field type's fixed core in records and keys. Raises Exception for types without
// one.
uint8_t CoreDataSize(uint8_t FieldType);
