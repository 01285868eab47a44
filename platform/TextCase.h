// Letter case of Windows-1250 text by the character's Unicode case (the class library's
// AnsiUpperCase / AnsiLowerCase): Polish and other Central European letters change case
// too, other bytes stay as they are. A letter whose other case has no Windows-1250 form is
// kept.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

}  // namespace platform
