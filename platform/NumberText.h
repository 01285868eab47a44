// The class library's conversions between numbers and their texts. The decimal separator is
// passed in: the SQL processor runs with "." and the engine has no other locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// General format with up to 15 significant digits: fixed notation while the value has at
// most 15 integral digits and is not below 0.0001, otherwise "1.5E20" / "1E-5". No trailing
// zeros, no decimal separator without decimals; NAN, INF and -INF for the special values.
std::string FloatToStr(double value, char decimalSeparator = '.');

// Optional blanks around an optional sign, digits with at most one decimal separator and an
// optional exponent ("1.5", "-.5e3", " 2 "). False for anything else and for values beyond the
// range of a double.
bool TryStrToFloat(std::string_view text, double& value, char decimalSeparator = '.');
// Raises EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view text, char decimalSeparator = '.');

// Optional leading blanks, an optional sign, then decimal digits or "$"/"0x" and hexadecimal
// digits, within the 32-bit range. False for anything else.
bool TryStrToInt(std::string_view text, int32_t& value);
// Raises EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(std::string_view text);

}  // namespace platform
