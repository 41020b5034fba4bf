/*
 * Converts octets to hex digits and back, and numbers to the pair-swapped digits of PDU address
 * fields and back.
 */
#include "modem/PduDigits.h"

namespace corvane::gannet {

void AppendHexOctet(std::string& out, uint8_t octet) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[octet >> 4];
  out += kDigits[octet & 0x0F];
}

uint8_t HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  // Callers get no sign of a bad character; it simply counts as 0.
  return 0;
}

std::string ToSemiOctets(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + 1);
  for (size_t i = 0; i < digits.size(); i += 2) {
    // The filler makes the length even, so the digits form whole octets.
    out += i + 1 < digits.size() ? digits[i + 1] : 'F';
    out += digits[i];
  }
  return out;
}

std::string FromSemiOctets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out += text[i + 1];
    out += text[i];
  }
  // An unpaired last character is kept in place: "213" gives "123".
  if (text.size() % 2 == 1) out += text.back();
  // The filler stood first in its pair, so after the exchange it is last. One is removed at most.
  if (!out.empty() && (out.back() == 'F' || out.back() == 'f')) out.pop_back();
  return out;
}

bool IsDigitText(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace corvane::gannet
