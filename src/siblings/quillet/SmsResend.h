// Resending a failed SMS through Kestrel's OnSend: the rights check, which
// rows may be resent, and the notification text handed over. Kestrel then
// records the new SmsLog row itself (sending, and later the outcome).
#pragma once

#include <functional>
#include <string>

#include "records/LoginState.h"
#include "siblings/quillet/SmsLogQuery.h"

namespace corvane::quillet {

// Hands the text (UTF-8) with the channel bits (1 = SMS) to Kestrel's
// OnSend; true when Kestrel accepted the message, else false with Kestrel's
// last error in `reason` when it gave one.
using KestrelSend = std::function<bool(const std::string& text, int type, std::string* reason)>;

struct ResendOutcome {
  bool sent = false;
  std::string message;  // for the user (caption "提示" or "错误")
};

// Only failed and timed-out messages are resent.
bool IsResendable(const SmsRow& row);

// The text OnSend takes: "<addr>receiver</addr><msg>content</msg>".
// False with `error` when a receiver or content would change the meaning of
// the tags (a '<' or '>' in the receiver, a ',' that would split it, a line
// break, "</msg>" in the content) or cannot be written in GBK.
bool ComposeResendText(const SmsRow& row, std::string* text, std::string* error);

ResendOutcome Resend(const LoginState& state, const SmsRow& row, const KestrelSend& send);

}  // namespace corvane::quillet
