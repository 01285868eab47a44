// The SQL processor's exception has one definition, in MiraErrors.h; this header is kept for
// the sources that include it by this name.
#pragma once

#include "engine/sql/MiraErrors.h"
