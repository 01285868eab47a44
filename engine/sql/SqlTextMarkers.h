// Markers in canonical expression texts, written by the parser and replaced by the analyser.
// A field reference is backslash, f, double quote, the name ("field" or "table.field"),
// double quote; the analyser resolves it to a table.field reference, and a caption shows the
// text with the markers taken out. Aggregates and subqueries stand as numbered placeholders.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view FieldMarkerOpen = "\\f\"";

// The marker text of a field reference: \f"name".
std::string FieldMarkerText(std::string_view name);

// The text with every marker opening deleted together with the double quote that closes it
// ("\f\"t.a\" + 1" -> "t.a + 1"). An opening without a closing quote loses the opening only.
std::string StripFieldMarkers(std::string_view text);

// "{Aggregate n}": aggregate n of the column's own aggregate list.
std::string AggregatePlaceholder(int index);
// "{Subquery n}": subquery n of the column's own subquery list, whose value the column shows.
std::string SubqueryPlaceholder(int index);
// "(subquery n)": subquery n of the statement level, compared in WHERE.
std::string SubqueryReference(int index);
