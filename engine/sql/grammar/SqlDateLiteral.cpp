#include "engine/sql/grammar/SqlDateLiteral.h"

#include "platform/DateTimeFormat.h"

TDateTime SqlDateFromText(std::string_view text, std::string_view format) {
  if (format.empty()) format = DefaultSqlDateFormat;
  char separator = '/';
  for (char c : format) {
    const char lower = static_cast<char>(c | 0x20);
    if (lower < 'a' || lower > 'z') {
      separator = c;
      break;
    }
  }
  return StrToDateByFormat(text, format, separator);
}
