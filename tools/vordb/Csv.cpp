/*
 * Reads CSV text one record at a time and writes fields and records back as CSV. TCsvReader walks
 * a string_view with a byte position FPos and a 1-based line counter FLine. Each Next call
 * consumes one whole record, including its line ending, so records come out in order and each
 * carries the line where it began. CsvField adds quotes only where reading back would otherwise
 * change the value, and CsvLine joins the fields with commas.
 */
#include "tools/vordb/Csv.h"

namespace vordb_tool {

TCsvReader::TCsvReader(std::string_view text) : FText(text) {
  // A byte-order mark is no part of the first field name.
  if (FText.substr(0, 3) == "\xEF\xBB\xBF") FPos = 3;
}

bool TCsvReader::Next(TCsvRecord& record) {
  record.Fields.clear();
  record.Line = FLine;
  // The previous call has already consumed the line break, so a text ending in one gives no extra
  // empty record here.
  if (FPos >= FText.size()) return false;
  while (true) {
    // The column is 1-based and counts the fields read so far; it is used only in error messages.
    const size_t column = record.Fields.size() + 1;
    std::string value;
    bool quoted = false;
    if (FPos < FText.size() && FText[FPos] == '"') {
      quoted = true;
      // The unclosed-quote error names the line where the quote opened, not the end of the text.
      const size_t startLine = FLine;
      ++FPos;
      while (true) {
        if (FPos >= FText.size()) throw ECsvError("unclosed quote", startLine, column);
        const char c = FText[FPos++];
        if (c == '"') {
          // A doubled quote inside a quoted field is one literal quote, so "a""b" reads as a"b.
          if (FPos < FText.size() && FText[FPos] == '"') {
            value += '"';
            ++FPos;
            continue;
          }
          break;
        }
        // Line breaks inside a quoted field advance FLine, which keeps later records' line numbers
        // right.
        if (c == '\n') ++FLine;
        value += c;
      }
      // After a closing quote, only a comma, LF, CRLF or a lone CR at the very end of the text may
      // follow. For example, "ab"x is an error.
      if (FPos < FText.size() && FText[FPos] != ',' && FText[FPos] != '\n' &&
          !(FText[FPos] == '\r' && FPos + 1 < FText.size() && FText[FPos + 1] == '\n') &&
          !(FText[FPos] == '\r' && FPos + 1 == FText.size())) {
        throw ECsvError("text after a closing quote", FLine, column);
      }
    } else {
      while (FPos < FText.size()) {
        const char c = FText[FPos];
        if (c == ',' || c == '\n') break;
        // A CR ends the field only before an LF or at the end of the text; any other CR stays in
        // the value.
        if (c == '\r' && (FPos + 1 == FText.size() || FText[FPos + 1] == '\n')) break;
        if (c == '"') throw ECsvError("quote inside an unquoted field", FLine, column);
        value += c;
        ++FPos;
      }
    }
    // An unquoted empty field becomes nullopt, while a quoted "" stays an empty string.
    if (quoted || !value.empty()) {
      record.Fields.emplace_back(std::move(value));
    } else {
      record.Fields.emplace_back(std::nullopt);
    }
    // Text that ends without a line break still ends the record.
    if (FPos >= FText.size()) return true;
    const char c = FText[FPos];
    if (c == ',') {
      ++FPos;
      continue;
    }
    if (c == '\r') ++FPos;
    if (FPos < FText.size() && FText[FPos] == '\n') ++FPos;
    ++FLine;
    return true;
  }
}

std::string CsvField(const std::optional<std::string>& value) {
  // A null becomes an empty unquoted field, which the reader reads back as nullopt.
  if (!value) return {};
  const std::string& text = *value;
  // A leading byte-order mark would be taken for the file's own at the start of a file.
  bool quote = text.empty() || text.front() == ' ' || text.back() == ' ' ||
               text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  for (char c : text) quote = quote || c == ',' || c == '"' || c == '\n' || c == '\r';
  if (!quote) return text;
  std::string out = "\"";
  for (char c : text) {
    // Each quote is doubled, the inverse of the reader's "" rule.
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string CsvLine(const std::vector<std::optional<std::string>>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvField(fields[i]);
  }
  return line + "\r\n";
}

}  // namespace vordb_tool
