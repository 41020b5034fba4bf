/*
 * Turns what a user typed, or an event the modem raised, into plain values and texts. RunTestSend
 * alone acts on the service: it checks the address, then either runs a modem command or calls
 * Dispatch, and reports through `notice` or `output`.
 */
#include "notify/DialogRules.h"

#include "foundation/TextUtil.h"
#include "notify/DataProcess.h"

namespace corvane::kestrel {

bool IsAddressHint(std::string_view text) { return text.find("格式") != std::string_view::npos; }

std::string CleanAlertAddress(std::string_view text) {
  if (IsAddressHint(text)) return {};
  std::string out;
  static constexpr std::string_view kFullWidthComma = "，";
  for (size_t i = 0; i < text.size();) {
    // The full-width comma takes three bytes in UTF-8, so "a，b" shrinks from five bytes to three.
    // Other characters are copied byte by byte and stay intact, since the comma's sequence cannot
    // begin inside another character.
    if (text.substr(i, kFullWidthComma.size()) == kFullWidthComma) {
      out += ',';
      i += kFullWidthComma.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool IsValidSmtpPort(long long port) { return port >= 1 && port <= 65535; }

TestSendOutcome RunTestSend(CDataProcess& service, std::string_view rawAddress, std::string_view message,
                            bool sms) {
  TestSendOutcome out;
  const std::string address(TrimBlanks(rawAddress));
  if (address.empty()) {
    out.notice = "请输入发送地址!";
    return out;
  }
  if (!sms && address.find('@') == std::string::npos) {
    out.notice = "请输入正确邮件地址!";
    return out;
  }
  out.largeForm = sms;
  const bool at = message.substr(0, 2) == "AT";
  // "AT+CSQ" is sent whole, while ">AT+CSQ" loses its ">" first. The test is case-sensitive, so
  // "at" is sent as an ordinary message.
  if (at || message.substr(0, 1) == ">") {
    const std::string command(at ? message : message.substr(1));
    out.output = "执行AT命令:\r\n" + std::string(message) + "\r\n" + service.RunAtCommand(command) + "\r\n";
    return out;
  }
  const std::string text = "<msg>" + std::string(message) + "</msg><title>测试信息</title>";
  if (service.Dispatch(address, text, sms ? 1 : 2)) {
    out.output = "发送短信...\r\n";
  } else {
    out.output = "发送失败!\r\n" + service.lastError() + "\r\n";
  }
  return out;
}

std::string SendResultText(long code) {
  switch (code) {
    case 0:
      return "发送失败";
    case 1:
      return "发送成功";
    case 2:
      return "发送超时";
    case 3:
      return "发送中";
    default:
      return "发送结果 " + std::to_string(code);
  }
}

std::string NotifyEventText(int wParam, long lParam, const std::string& lastReceived) {
  if (wParam == 1) return "\r\n接收短信:\r\n" + lastReceived + "\r\n";
  return "\r\n" + SendResultText(lParam) + "\r\n";
}

BalanceQuery BalanceQueryOf(std::string_view code) {
  const size_t first = code.find('|');
  if (first == std::string_view::npos) return {};
  const size_t second = code.find('|', first + 1);
  if (second == std::string_view::npos) return {};
  // "138|12345|BAL" gives address "12345" and message "BAL"; any further bar stays in the message.
  return {std::string(code.substr(first + 1, second - first - 1)), std::string(code.substr(second + 1))};
}

}  // namespace corvane::kestrel
