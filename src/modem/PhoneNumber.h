// The form in which Gannet sends numbers: digits with the country code,
// always of the international type.
#pragma once

#include <string>
#include <string_view>

namespace corvane::gannet {

// A number written with "+" or "00" is international as it stands ("+44 7..."
// and "00447..." give "447..."); any other number is national and gets the
// country code 86 unless it already begins with it. Nothing else is checked.
std::string InternationalNumber(std::string_view written);

}  // namespace corvane::gannet
