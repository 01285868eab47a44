// Values spliced into canonical expression texts by the SQL parser: parameter values and the
// serial numbers of date literals. Every text made here reads back as exactly one literal
// token of the SQL and expression scanners, whatever the value holds: strings go through
// QuoteSqlString, numbers are checked numbers, so no value can end its literal early or run
// part of itself as an expression.
#pragma once

#include <string>

#include "engine/sql/grammar/SqlParseHost.h"

// A number as the scanners read it: "." as decimal separator whatever the process-wide
// setting, and a large or small magnitude in the one exponent form they know, a point, the
// digits, "e", a sign and the exponent (1.5E20 becomes ".15e+21"). NAN and INF stay words.
std::string SqlNumberText(double value);

// The text of a parameter's value, by its data type:
//   strings (and every type without a number form: memos, blobs, ...) -> QuoteSqlString;
//   small integer, integer, word, large integer, float, currency, BCD, auto-increment ->
//     the number; a string value must read as a number, else EVariantError;
//   date, time, date-time -> the serial number;  boolean -> True or False;
//   unknown type -> by the kind of the value.
// A null value gives '' for a string type and the empty text for every other type.
std::string SqlParamText(const TSqlParamValue& param);
