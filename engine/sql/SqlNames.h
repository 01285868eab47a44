// How the SQL processor compares and derives names of tables, aliases and fields: without
// regard to letter case (Windows-1250 letters included) and with one pair of enclosing
// square brackets ignored, so that [Order] and ORDER name the same table.
#pragma once

#include <string>
#include <string_view>

// The name without one pair of enclosing square brackets ("[a b]" -> "a b").
std::string_view StripNameBrackets(std::string_view name);

// Both names, brackets stripped, are equal without regard to case.
bool SameSqlName(std::string_view a, std::string_view b);

// The upper-case form of a Windows-1250 text (letters without an upper-case form stay).
std::string UpperSqlName(std::string_view name);

// The file name of a path without its directory and its extension: the alias a table gets
// when it is named by a quoted file path ("C:\data\Dania.vor" -> "Dania").
std::string FileAliasOf(std::string_view path);
