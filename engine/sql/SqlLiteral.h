// String values as SQL literals. Every place that splices a value into statement text (the
// parameters of a statement, subquery and join values, filter texts) goes through
// QuoteSqlString, so that no value, whatever quote characters it holds, can end its literal
// early and run the rest of itself as SQL.
#pragma once

#include <string>
#include <string_view>

// One string literal holding exactly `value`. A value with a single quote and no double quote
// goes between double quotes (it needs no escaping there); any other value goes between
// single quotes with every single quote inside doubled.
std::string QuoteSqlString(std::string_view value);

// The value inside one pair of enclosing quotes: a text that both begins and ends with ' (or
// both with ") loses that pair, and within single quotes each doubled quote becomes one.
// Any other text comes back unchanged. UnquoteSqlValue(QuoteSqlString(v)) == v for every v.
std::string UnquoteSqlValue(std::string_view text);

// The token is a string literal (it opens with a quote), as when a table is named by a path.
inline bool IsSqlStringToken(std::string_view token) {
  return !token.empty() && (token.front() == '\'' || token.front() == '"');
}
