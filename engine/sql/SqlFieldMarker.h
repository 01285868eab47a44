// Field references in canonical expression texts. The parser writes each reference as a
// marker: backslash, f, double quote, the name ("field" or "table.field"), double quote. The
// analyser later resolves the markers to table.field references; a caption shows the text
// with the markers taken out.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view FieldMarkerOpen = "\\f\"";

// The marker text of a field reference: \f"name".
std::string FieldMarkerText(std::string_view name);

// The text with every marker opening deleted together with the double quote that closes it
// ("\f\"t.a\" + 1" -> "t.a + 1"). An opening without a closing quote loses the opening only.
std::string StripFieldMarkers(std::string_view text);
