// The GSM 03.38 default alphabet and its extension table, as 7-bit texts of
// SMS user data and alphanumeric addresses carry them. Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace corvane::gannet {

// Septet values (one per char, 0..127) to UTF-16. The escape septet 0x1B
// selects the extension table for the next septet; an escape whose next
// septet has no extension character reads as that septet's default
// character, and a trailing escape as a blank.
std::u16string Gsm7ToUtf16(std::string_view septets);

// GSM 03.38 septets packed low bits first (GSM 03.40 user data): `count`
// septets from `octets`, starting `skipBits` bits in (the fill bits after a
// user data header). Stops where the octets run out.
std::string UnpackSeptets(std::string_view octets, size_t count, size_t skipBits = 0);

}  // namespace corvane::gannet
