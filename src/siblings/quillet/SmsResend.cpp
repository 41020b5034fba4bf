/*
 * Turns one failed SMS row into notification text and passes it to a sender supplied by the
 * caller. Resend checks in turn the user's right, the row's result, the composed text and the
 * presence of a sender; the first check that fails provides the message. The sender is called only
 * after all of them pass.
 */
#include "siblings/quillet/SmsResend.h"

#include "foundation/GbkCodec.h"
#include "siblings/common/SiblingRights.h"

namespace corvane::quillet {

bool IsResendable(const SmsRow& row) { return row.result == 0 || row.result == 2; }

bool ComposeResendText(const SmsRow& row, std::string* text, std::string* error) {
  if (row.phone.find_first_of("<>,\r\n") != std::string::npos || row.phone.find('\0') != std::string::npos) {
    *error = "接收号码不正确: " + row.phone;
    return false;
  }
  if (row.content.empty() || row.content.find("</msg>") != std::string::npos) {
    *error = "短信内容不能重发: " + row.content;
    return false;
  }
  *text = "<addr>" + row.phone + "</addr><msg>" + row.content + "</msg>";
  bool lossy = false;
  // The converted bytes are dropped; only the lossy flag matters here, and the text goes on as
  // UTF-8.
  Utf8ToGbk(*text, &lossy);  // what Kestrel hands on is GBK
  if (lossy) {
    *error = "短信内容含有无法发送的字符";
    return false;
  }
  return true;
}

ResendOutcome Resend(const LoginState& state, const SmsRow& row, const KestrelSend& send) {
  if (!siblings::MayChangeRecords(state)) return {false, std::string(siblings::kNoChangeRight)};
  if (!IsResendable(row)) return {false, "只能重发发送失败的短信"};
  std::string text, error;
  if (!ComposeResendText(row, &text, &error)) return {false, error};
  if (!send) return {false, "通知接口库未加载, 不能重发短信"};
  std::string reason;
  if (!send(text, 1, &reason)) return {false, "重发失败: " + (reason.empty() ? std::string("通知接口未接受此短信") : reason)};
  return {true, "短信已交给通知接口发送: " + row.phone};
}

}  // namespace corvane::quillet
