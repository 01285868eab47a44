// Turns a dataset's Filter text into expression data (FilterExprLayout.h).
//
// Syntax: field names (or [any name]), 'strings' with '' for a quote, numbers, TRUE and
// FALSE, dates and times as strings compared with date and time fields, = <> < > <= >=,
// AND, OR, NOT, IS [NOT] NULL, = NULL, <> NULL, [NOT] LIKE, [NOT] IN (constants),
// parentheses, + - * / and UPPER( ) / LOWER( ), which parse but are not evaluated.
//
// Forms of the result the filter engine relies on:
// - a field compared with a constant is the left operand (written the other way round, the
//   operands are swapped and the operator mirrored), and the constant is stored in the
//   field's type: small integer and word in 2 bytes, integer and auto-increment in 4,
//   float and currency as an 8-byte double (type 6), dates as time-stamp day numbers;
// - = NULL and IS NULL give a unary ISBLANK, <> NULL and IS NOT NULL a unary NOTBLANK;
// - =, <> and LIKE between a string field and a non-empty string give a compare node when
//   the filter ignores case, or when the string ends with "*" after at least one character
//   and partial comparison is allowed (the "*" is dropped and the rest is the partial
//   length);
// - IN gives a binary node whose right operand is a chain of list elements in list order.
//
// Errors are EFilterExprError: syntax errors name their position in the message; the
// others use the class library's texts ("Field 'X' not found", "Type mismatch in
// expression", "Constant is not correct type X", "Constant out of range", "NULL only
// allowed with '=' and '<>'"). Nesting deeper than MaxNesting is refused, so no text can
// exhaust the stack.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/dataset/FilterDataSet.h"
#include "engine/dataset/FilterLexer.h"

class TFilterTextParser {
 public:
  static constexpr int MaxNesting = 200;

  TFilterTextParser(const IFilterDataSet& dataSet, const TFieldTypeMap& fieldMap,
                    TFilterOptions options);
  std::vector<uint8_t> Parse(std::string_view text) const;

 private:
  const IFilterDataSet& FDataSet;
  TFieldTypeMap FFieldMap;
  TFilterOptions FOptions;
};
