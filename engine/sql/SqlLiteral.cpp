/*
 * Turns string values into SQL literals and back: QuoteSqlString picks a quote character and
 * escapes, UnquoteSqlValue drops one enclosing pair and undoes the doubling.
 */
#include "engine/sql/SqlLiteral.h"

std::string QuoteSqlString(std::string_view value) {
  const bool hasSingle = value.find('\'') != std::string_view::npos;
  const bool hasDouble = value.find('"') != std::string_view::npos;
  std::string out;
  if (hasSingle && !hasDouble) {
    out.reserve(value.size() + 2);
    out += '"';
    out += value;
    out += '"';
    return out;
  }
  out.reserve(value.size() + 2);
  out += '\'';
  for (char c : value) {
    // Doubling each single quote, e.g. it's "x" becomes 'it''s "x"'.
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string UnquoteSqlValue(std::string_view text) {
  if (text.size() < 2) return std::string(text);
  const char q = text.front();
  if ((q != '\'' && q != '"') || text.back() != q) return std::string(text);
  std::string_view body = text.substr(1, text.size() - 2);
  if (q == '"') return std::string(body);
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    out += body[i];
    // Skips the second quote of a doubled pair, so 'it''s' yields it's.
    if (body[i] == '\'' && i + 1 < body.size() && body[i + 1] == '\'') ++i;
  }
  return out;
}
