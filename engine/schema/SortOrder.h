// A table's sort order: which collation its index trees compare string key fields with. The
// ordinals are stored with table and database definitions.
#pragma once

enum TSortOrder : int { soANSI = 0, soASCII = 1 };
