// Hexadecimal text and semi-octet numbers of PDU strings (GSM 03.40).
// Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::gannet {

// Appends one octet as two upper-case hex digits, high nibble first.
void AppendHexOctet(std::string& out, uint8_t octet);
// The value of one hex digit (0-9, A-F, a-f); any other character gives 0.
uint8_t HexDigitValue(char c);
// Two hex characters to an octet.
inline uint8_t HexOctet(char high, char low) {
  return static_cast<uint8_t>(HexDigitValue(high) << 4 | HexDigitValue(low));
}

// Digits paired with each pair exchanged; an odd count is padded with 'F'
// standing first in the last pair: "123" -> "21F3".
std::string ToSemiOctets(std::string_view digits);
// The reverse: pairs exchanged back, a final 'F' dropped: "21F3" -> "123".
std::string FromSemiOctets(std::string_view text);

// True when `text` is non-empty and holds only the digits 0-9.
bool IsDigitText(std::string_view text);

}  // namespace corvane::gannet
