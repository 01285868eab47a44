// The class library's conversions of text to numbers, with "." as decimal separator (the
// SQL processor runs with "." whatever the locale). Failures raise EConvertError with the
// class library's texts: "'%s' is not a valid floating point value" and
// "'%s' is not a valid integer value".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Blanks around the number, an optional sign, digits with an optional decimal point and an
// optional exponent ("1.5", " -.5e3 "); no thousands separators. A value beyond the range
// of a double is refused.
bool TryStrToFloat(std::string_view text, double& value);
double StrToFloat(std::string_view text);

// Leading blanks, an optional sign, then decimal digits or "$"/"0x" and hexadecimal digits;
// nothing may follow. The value must fit 32 bits (hexadecimal: as an unsigned pattern).
bool TryStrToInt(std::string_view text, int32_t& value);
int32_t StrToInt(std::string_view text);

std::string IntToStr(int64_t value);
