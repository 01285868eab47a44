// RFC 4180 CSV: fields separated by ",", records by CRLF or LF, a field in double quotes may
// hold commas, quotes (doubled) and line breaks. An unquoted empty field is a null; a quoted
// empty field ("") is an empty text. The reader takes untrusted text: every malformed place
// is an ECsvError naming its line and column, and nothing else is thrown.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vordb_tool {

class ECsvError : public std::runtime_error {
 public:
  ECsvError(const std::string& message, size_t line, size_t column)
      : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) +
                           ": " + message),
        Line(line),
        Column(column) {}
  size_t Line;
  size_t Column;
};

struct TCsvRecord {
  size_t Line = 0;  // the line on which the record begins (1-based)
  std::vector<std::optional<std::string>> Fields;
};

class TCsvReader {
 public:
  // The reader keeps a view of the text, which must outlive it.
  explicit TCsvReader(std::string_view text);
  explicit TCsvReader(std::string&&) = delete;
  // The next record; false at the end of the text. A final line break ends no record.
  bool Next(TCsvRecord& record);
  size_t Line() const { return FLine; }
  // Bytes consumed so far, for progress.
  size_t Position() const { return FPos; }

 private:
  std::string_view FText;
  size_t FPos = 0;
  size_t FLine = 1;
};

// A field as CSV text: quoted when it holds a comma, quote, line break, leading or trailing
// blank or leading byte-order mark, or when it is empty (so that it reads back as an empty
// text, not a null).
std::string CsvField(const std::optional<std::string>& value);
// One record with its line ending (CRLF).
std::string CsvLine(const std::vector<std::optional<std::string>>& fields);

}  // namespace vordb_tool
