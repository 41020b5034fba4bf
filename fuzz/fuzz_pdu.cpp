// The PDU codec on arbitrary bytes: one SMS-DELIVER line, a list answer,
// and an SMS-SUBMIT of a record filled from the input. Nothing may be read
// outside the input, and the fixed fields stay terminated.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "modem/PduCodec.h"

using namespace corvane;
using namespace corvane::gannet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  ModemMessage message = EmptyModemMessage();
  DecodeDeliverPdu(text, message);
  if (std::memchr(message.szText, 0, sizeof message.szText) == nullptr) __builtin_trap();
  if (std::memchr(message.szPeer, 0, sizeof message.szPeer) == nullptr) __builtin_trap();

  std::vector<ModemMessage> records(4);
  int count = ParseMessageList(text, records);
  if (count < 0 || count > 4) __builtin_trap();

  ModemMessage out = EmptyModemMessage();
  std::memcpy(&out, data, std::min(size, sizeof out));
  out.szSmsc[sizeof out.szSmsc - 1] = out.szPeer[sizeof out.szPeer - 1] = out.szText[sizeof out.szText - 1] =
      '\0';
  std::string pdu = EncodeSubmitPdu(out);
  if (!pdu.empty() && SubmitTpduLength(pdu) <= 0) __builtin_trap();
  return 0;
}
