// The engine stores a field's type by the class library's ordinals (platform/data).
#pragma once

#include "platform/data/FieldType.h"
