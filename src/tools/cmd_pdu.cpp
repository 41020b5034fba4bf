// mbtool pdu: the SMS PDU codec of the modem driver on the command line.
// Texts on the command line and in the output are UTF-8.
#include <cstdio>
#include <string>

#include "foundation/GbkCodec.h"
#include "foundation/JsonText.h"
#include "tools/MbtoolCommand.h"
#include "modem/PduCodec.h"
#include "modem/PduDigits.h"
#include "modem/PhoneNumber.h"

namespace corvane::mbtool {
namespace {

using gannet::DecodeDeliverPdu;
using gannet::EmptyModemMessage;
using gannet::EncodeSubmitPdu;
using gannet::FieldText;
using gannet::InternationalNumber;
using gannet::IsDigitText;
using gannet::ModemMessage;
using gannet::SetField;
using gannet::SubmitTpduLength;

// Turns a phone number and a text into the hex form a modem takes, and turns a received hex
// message back into readable fields. RunPdu removes the verb and passes the rest to Encode or
// Decode. Both work through one ModemMessage that starts empty: Encode fills its fields and lets
// the codec write the hex, Decode lets the codec fill them and prints them. Texts inside that
// message are GBK, so they are converted on the way in and out.
int RunPdu(Args& args);

const MbtoolCommand kPdu(
    "pdu",
    "pdu encode --smsc NUMBER PHONE TEXT  prints the SMS-SUBMIT PDU (UCS2) as hex and the\n"
    "                                   AT+CMGS length; numbers with \"+\" or \"00\" are\n"
    "                                   international, others national (86 is added)\n"
    "pdu decode HEX                     prints the fields of an SMS-DELIVER PDU as JSON",
    RunPdu);

// As the driver sends it: "+" or "00" international, else national with 86.
std::string Number(const std::string& text) { return InternationalNumber(text); }

int Encode(Args& args) {
  auto smsc = TakeOption(args, "--smsc");
  if (!smsc || args.size() != 2) return UsageError(kPdu, "pdu encode needs --smsc NUMBER, PHONE and TEXT");
  // Both numbers are brought to international form before the check, so the limit of 15 counts the
  // added 86 too: 11 national digits become 13 and pass, 14 become 16 and are refused.
  std::string smscDigits = Number(*smsc), phone = Number(args[0]);
  for (const std::string* n : {&smscDigits, &phone}) {
    if (!IsDigitText(*n) || n->size() > 15) {
      std::fprintf(stderr, "mbtool: '%s' is not a number of 1 to 15 digits\n", n->c_str());
      return 1;
    }
  }
  // The message field holds GBK, so a character without a GBK code would be lost before the codec
  // sees it; the command stops instead.
  bool lossy = false;
  std::string gbk = Utf8ToGbk(args[1], &lossy);
  if (lossy) {
    std::fprintf(stderr, "mbtool: the text holds characters that GBK cannot represent\n");
    return 1;
  }
  // UCS2 takes two octets per UTF-16 unit, and 70 units fill the 140 octets of a single SMS. The
  // count is taken from the UTF-8 argument, not from the GBK bytes.
  size_t units = Utf8ToUtf16(args[1]).size();
  if (units == 0 || units > 70) {
    std::fprintf(stderr, "mbtool: the text must have 1 to 70 characters (it has %zu)\n", units);
    return 1;
  }
  ModemMessage message = EmptyModemMessage();
  SetField(message.szSmsc, smscDigits);
  SetField(message.szPeer, phone);
  // Data coding scheme 8 announces UCS2 text to the receiver.
  message.nDcs = 8;
  SetField(message.szText, gbk);
  std::string pdu = EncodeSubmitPdu(message);
  // AT+CMGS expects the octet count of the TPDU, which leaves out the leading service centre part,
  // so it is not simply half the length of the hex text.
  std::printf("%s\nAT+CMGS=%d\n", pdu.c_str(), SubmitTpduLength(pdu));
  return 0;
}

int Decode(Args& args) {
  if (args.size() != 1) return UsageError(kPdu, "pdu decode needs one HEX argument");
  const std::string& hex = args[0];
  // Only the characters are checked here, not the length; whether the PDU is long enough shows in
  // the decoder's result.
  for (char c : hex) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) {
      std::fprintf(stderr, "mbtool: not a hexadecimal PDU (character '%c')\n", c);
      return 1;
    }
  }
  ModemMessage m = EmptyModemMessage();
  bool complete = DecodeDeliverPdu(hex, m);
  std::printf(
      "{\"smsc\":%s,\"sender\":%s,\"pid\":%d,\"dcs\":%d,\"timestamp\":%s,\"text\":%s,\"complete\":%s}\n",
      JsonString(FieldText(m.szSmsc)).c_str(), JsonString(FieldText(m.szPeer)).c_str(), m.nPid, m.nDcs,
      JsonString(FieldText(m.szTime)).c_str(), JsonString(GbkToUtf8(FieldText(m.szText))).c_str(),
      complete ? "true" : "false");
  // The JSON line is already out at this point, so the fields of a cut PDU can still be seen,
  // marked with "complete":false.
  if (!complete) {
    std::fprintf(stderr, "mbtool: the PDU ends before the fields its lengths announce\n");
    return 1;
  }
  return 0;
}

int RunPdu(Args& args) {
  if (args.empty()) return UsageError(kPdu, "pdu needs encode or decode");
  std::string verb = args[0];
  args.erase(args.begin());
  if (verb == "encode") return Encode(args);
  if (verb == "decode") return Decode(args);
  return UsageError(kPdu, "unknown pdu command '" + verb + "'");
}

}  // namespace
}  // namespace corvane::mbtool
