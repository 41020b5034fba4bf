// What Kestrel's settings and test dialogs decide, without any toolkit: the
// address hint, the address clean-up, the test send (AT command or
// notification) and the texts the test output shows. The dialogs in
// notify/ui only show these results.
#pragma once

#include <string>
#include <string_view>

namespace corvane::kestrel {

class CDataProcess;

// Shown in an empty address edit; any text containing "格式" counts as it.
inline constexpr const char* kAddressHint = "格式如：13800000000,13900000000,a@example.com,b@example.com";
bool IsAddressHint(std::string_view text);

// Full-width commas become ASCII commas; the hint becomes empty.
std::string CleanAlertAddress(std::string_view text);

// The SMTP port field: 1 to 65535.
bool IsValidSmtpPort(long long port);

// The outcome of "发送" in the test dialog.
struct TestSendOutcome {
  std::string notice;      // non-empty: show it in a box ("提示") and stop
  bool largeForm = false;  // the output edit is shown (SMS) or hidden (mail)
  std::string output;      // appended to the output edit (CR LF line breaks)
};

// Runs the test send: an empty address or a mail address without "@" is
// refused; a message starting with "AT" or ">" runs as an AT command;
// anything else goes to Dispatch with the title 测试信息.
TestSendOutcome RunTestSend(CDataProcess& service, std::string_view address, std::string_view message,
                            bool sms);

// The output lines for a NotifyEventMessage (wParam 0: send result lParam;
// 1: a received SMS).
std::string NotifyEventText(int wParam, long lParam, const std::string& lastReceived);
// 0 发送失败, 1 发送成功, 2 发送超时, 3 发送中.
std::string SendResultText(long code);

// The balance query of a carrier entry "prefixes|number|query": the number
// and the query text; empty when the entry has fewer fields.
struct BalanceQuery {
  std::string address;
  std::string message;
};
BalanceQuery BalanceQueryOf(std::string_view carrierCode);

}  // namespace corvane::kestrel
