/*
 * Builds field-reference markers, strips them for captions, and formats the numbered aggregate and
 * subquery placeholders.
 */
#include "engine/sql/SqlTextMarkers.h"

#include "platform/Format.h"

std::string FieldMarkerText(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  out += FieldMarkerOpen;
  out += name;
  out += '"';
  return out;
}

std::string StripFieldMarkers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find(FieldMarkerOpen, pos);
    if (open == std::string_view::npos) break;
    out += text.substr(pos, open - pos);
    const size_t nameStart = open + FieldMarkerOpen.size();
    const size_t close = text.find('"', nameStart);
    // An opening with no closing quote: copying resumes just after the opening, so \f"ab keeps ab
    // as it stands.
    if (close == std::string_view::npos) {
      pos = nameStart;
      break;
    }
    out += text.substr(nameStart, close - nameStart);
    pos = close + 1;
  }
  // Copies whatever follows the last closing quote, or the whole text when no marker was found.
  out += text.substr(pos);
  return out;
}

std::string AggregatePlaceholder(int index) {
  return Format("{Aggregate %d}", {index});
}

std::string SubqueryPlaceholder(int index) {
  return Format("{Subquery %d}", {index});
}

std::string SubqueryReference(int index) {
  return Format("(subquery %d)", {index});
}
