#include "engine/sql/MiraErrors.h"

const char* const SPositionError = " %s at line : %d, Column: %d, token: %s";
