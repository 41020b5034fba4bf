/*
 * Hex PDUs are turned into plain fields, and plain fields into hex PDUs, with libgammu doing the
 * coding both ways. Decoding fills a zeroed gammu message from the octets and copies its strings
 * out as UTF-8. Encoding fills the same structure, has gammu lay it out in a fixed frame and then
 * cuts the used part of each field from that frame. Both directions share the two helpers that
 * convert gammu's UCS2 strings.
 */
#include "GammuPdu.h"

#include <gammu.h>

#include <cstring>
#include <vector>

#include "foundation/GbkCodec.h"
#include "modem/PduDigits.h"

namespace corvane::gannet::test {
namespace {

// gammu's own strings: UCS2 high byte first, ending in two zero bytes.
std::string FromGammu(const unsigned char* text) {
  std::u16string units;
  for (size_t i = 0; text[i] || text[i + 1]; i += 2)
    units += static_cast<char16_t>(text[i] << 8 | text[i + 1]);
  return Utf16ToUtf8(units);
}

void ToGammu(unsigned char* dest, const std::string& utf8) {
  size_t i = 0;
  for (char16_t u : Utf8ToUtf16(utf8)) {
    dest[i++] = static_cast<unsigned char>(u >> 8);
    dest[i++] = static_cast<unsigned char>(u & 0xFF);
  }
  dest[i] = dest[i + 1] = 0;
}

}  // namespace

GammuSms GammuDecode(const std::string& pduHex) {
  std::vector<unsigned char> bytes(pduHex.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = HexOctet(pduHex[2 * i], pduHex[2 * i + 1]);
  GSM_SMSMessage sms;
  std::memset(&sms, 0, sizeof sms);
  GSM_SetDefaultSMSData(&sms);
  size_t end = 0;
  GammuSms out;
  out.ok = GSM_DecodePDUFrame(GSM_GetGlobalDebug(), &sms, bytes.data(), bytes.size(), &end, TRUE) == ERR_NONE;
  // After a failed decode the fields keep their defaults, so callers check ok first.
  if (!out.ok) return out;
  out.smsc = FromGammu(sms.SMSC.Number);
  out.number = FromGammu(sms.Number);
  out.text = FromGammu(sms.Text);
  out.coding = sms.Coding == SMS_Coding_Unicode_No_Compression ? 8 : sms.Coding == SMS_Coding_8bit ? 4 : 0;
  return out;
}

std::string GammuEncodeDeliver(const std::string& smsc, const std::string& sender, const std::string& utf8,
                               int coding, const GammuExtras& extras) {
  GSM_SMSMessage sms;
  std::memset(&sms, 0, sizeof sms);
  GSM_SetDefaultSMSData(&sms);
  sms.PDU = SMS_Deliver;
  sms.UDH.Type = UDH_NoUDH;
  sms.Class = extras.messageClass;
  if (extras.concatBits) {
    sms.UDH.Type = extras.concatBits == 16 ? UDH_ConcatenatedMessages16bit : UDH_ConcatenatedMessages;
    // The 8-bit form keeps just the low byte of the reference: 300 becomes 44.
    sms.UDH.ID8bit = extras.ref & 0xFF;
    sms.UDH.ID16bit = extras.ref;
    sms.UDH.AllParts = extras.parts;
    sms.UDH.PartNumber = extras.part;
    // The header octets are built from the fields set above, so this comes after them.
    GSM_EncodeUDHHeader(GSM_GetGlobalDebug(), &sms.UDH);
  }
  sms.Coding = coding == 8 ? SMS_Coding_Unicode_No_Compression : SMS_Coding_Default_No_Compression;
  ToGammu(sms.SMSC.Number, "+" + smsc);
  bool digits = !sender.empty() && sender.find_first_not_of("0123456789") == std::string::npos;
  ToGammu(sms.Number, digits ? "+" + sender : sender);
  ToGammu(sms.Text, utf8);
  // Counted in UTF-16 units, so a character outside the basic plane counts as two.
  sms.Length = static_cast<int>(Utf8ToUtf16(utf8).size());
  sms.DateTime.Year = 2012;
  sms.DateTime.Month = 5;
  sms.DateTime.Day = 1;
  sms.DateTime.Hour = 13;
  sms.DateTime.Minute = 45;
  sms.DateTime.Second = 10;
  sms.DateTime.Timezone = 8 * 3600;
  unsigned char frame[512] = {};
  int length = 0;
  if (GSM_EncodeSMSFrame(GSM_GetGlobalDebug(), &sms, frame, PHONE_SMSDeliver, &length, TRUE) != ERR_NONE)
    return {};

  // The frame keeps each field at its layout position; a PDU is them in order.
  const GSM_SMSMessageLayout& l = PHONE_SMSDeliver;
  std::vector<unsigned char> pdu;
  auto take = [&](size_t at, size_t n) { pdu.insert(pdu.end(), frame + at, frame + at + n); };
  take(l.SMSCNumber, 1u + frame[l.SMSCNumber]);
  take(l.firstbyte, 1);
  // A length octet, a type octet and two digits per octet, rounded up: 13 digits take 2 + 7 = 9
  // octets.
  take(l.Number, 2u + (frame[l.Number] + 1u) / 2);
  take(l.TPPID, 1);
  take(l.TPDCS, 1);
  take(l.DateTime, 7);
  take(l.TPUDL, 1);
  unsigned udl = frame[l.TPUDL];
  // The length field counts octets for UCS2 but 7-bit characters otherwise: 160 characters pack
  // into (1120 + 7) / 8 = 140 octets.
  take(l.Text, coding == 8 ? udl : (udl * 7 + 7) / 8);
  std::string hex;
  for (unsigned char b : pdu) AppendHexOctet(hex, b);
  return hex;
}

}  // namespace corvane::gannet::test
