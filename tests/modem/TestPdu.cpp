/*
 * Assembles SMS-DELIVER PDUs as hex text, field by field, so that the receive tests have input not
 * produced by the code under test.
 */
#include "TestPdu.h"

#include "foundation/GbkCodec.h"
#include "modem/PduDigits.h"

namespace corvane::gannet::test {

std::string DeliverPdu(const std::string& smsc, const std::string& sender, int dcs, const std::string& stamp,
                       int udl, const std::string& userDataHex) {
  std::string out;
  // Counts the type octet plus the digit pairs, rounded up: 13 digits give 7 + 1 = 8.
  AppendHexOctet(out, static_cast<uint8_t>((smsc.size() + 1) / 2 + 1));
  out += "91" + ToSemiOctets(smsc);
  out += "04";
  // Unlike the service centre length above, this one counts digits, not octets.
  AppendHexOctet(out, static_cast<uint8_t>(sender.size()));
  out += "91" + ToSemiOctets(sender);
  out += "00";
  AppendHexOctet(out, static_cast<uint8_t>(dcs));
  out += ToSemiOctets(stamp);
  AppendHexOctet(out, static_cast<uint8_t>(udl));
  return out + userDataHex;
}

std::string Ucs2DeliverPdu(const std::string& sender, const std::string& stamp, const std::string& utf8) {
  std::string data;
  for (char16_t u : Utf8ToUtf16(utf8)) {
    // UCS2 goes high byte first, and its length is given in octets, two per unit.
    AppendHexOctet(data, static_cast<uint8_t>(u >> 8));
    AppendHexOctet(data, static_cast<uint8_t>(u & 0xFF));
  }
  return DeliverPdu("8613800100500", sender, 8, stamp, static_cast<int>(data.size() / 2), data);
}

}  // namespace corvane::gannet::test
