// The class library's FormatFloat: a number shaped by a picture of up to three sections
// separated by ";" (positive; negative; zero). In a section "0" is a digit that is always
// shown, "#" a digit shown only when significant, the first "." the decimal point, any ","
// asks for thousands separators, "E+" "E-" "e+" "e-" followed by up to four "0" switch to
// scientific notation, and text in single or double quotes is copied as it is; every other
// character is copied too. A section without placeholders gives its text alone. The value
// is rounded on its decimal digits, halves away from zero. An empty picture, NaN, the
// infinities and fixed-point values of 1E18 and beyond give the general form of FloatToStr.
// The separators written are the current ones of FormatSettings().
#pragma once

#include <string>
#include <string_view>

std::string FormatFloat(std::string_view format, double value);
