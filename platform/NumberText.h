// The class library's conversions between numbers and their texts. The decimal separator
// is the process-wide one of FormatSettings() unless one is passed in (the SQL processor's
// stored texts always use "."). Failures of the raising forms are EConvertError with the
// class library's texts: "'%s' is not a valid floating point value" and
// "'%s' is not a valid integer value".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// General format with up to 15 significant digits: fixed notation while the value has at
// most 15 integral digits and is not below 0.0001, otherwise "1.5E20" / "1E-5". No trailing
// zeros, no decimal separator without decimals; "NAN", "INF" and "-INF" for the special
// values.
std::string FloatToStr(double value);
std::string FloatToStr(double value, char decimalSeparator);

// Blanks and tabs around the number, an optional sign, digits with at most one decimal
// separator and an optional exponent ("1.5", " -.5e3 "); no thousands separators, no "inf",
// "nan" or hexadecimal floats. A value beyond the range of a double is refused; one too
// small to hold reads as zero.
bool TryStrToFloat(std::string_view text, double& value);
bool TryStrToFloat(std::string_view text, double& value, char decimalSeparator);
double StrToFloat(std::string_view text);
double StrToFloat(std::string_view text, char decimalSeparator);

// Leading blanks, an optional sign, then decimal digits or "$"/"0x" and hexadecimal digits;
// nothing may follow. The value must fit 32 bits; a hexadecimal text is a bit pattern, so
// "$FFFFFFFF" is -1.
bool TryStrToInt(std::string_view text, int32_t& value);
int32_t StrToInt(std::string_view text);

// Blanks around an optional sign and decimal digits, within the 64-bit range.
bool TryStrToInt64(std::string_view text, int64_t& value);
int64_t StrToInt64(std::string_view text);

std::string IntToStr(int64_t value);
