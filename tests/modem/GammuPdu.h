// libgammu as the independent PDU implementation the codec is checked
// against: its decoder reads our SMS-SUBMIT, its encoder writes SMS-DELIVER
// PDUs for our decoder.
#pragma once

#include <string>

namespace corvane::gannet::test {

struct GammuSms {
  std::string smsc;  // as gammu shows it ("+86...")
  std::string number;
  std::string text;  // UTF-8
  int coding = 0;    // 0 default alphabet, 8 UCS2, 4 8-bit
  bool ok = false;
};

// Decodes a hex PDU that starts with the SMSC information.
GammuSms GammuDecode(const std::string& pduHex);
// What an SMS-DELIVER may carry beyond its text.
struct GammuExtras {
  int messageClass = -1;  // 0: flash
  int concatBits = 0;     // 8 or 16: a part of a concatenated message...
  int ref = 0, parts = 0, part = 0;  // ...with this reference, count and sequence
};

// An SMS-DELIVER PDU (hex) with the given coding (0 or 8) and UTF-8 text;
// the numbers are digits without "+", or a name ("Bank") as an
// alphanumeric sender.
std::string GammuEncodeDeliver(const std::string& smsc, const std::string& sender, const std::string& utf8,
                               int coding, const GammuExtras& extras = {});

}  // namespace corvane::gannet::test
