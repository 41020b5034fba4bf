/*
 * Splits a mail command at its first four semicolons and rejects one without an address or with
 * line breaks in the header fields.
 */
#include "postrider/MailCommand.h"

#include "notify/NotifyText.h"

namespace corvane::postrider {

std::optional<MailCommand> ParseMailCommand(std::string_view argument, std::string* error) {
  size_t cut[4];
  size_t from = 0;
  for (size_t& c : cut) {
    c = argument.find(';', from);
    if (c == std::string_view::npos) {
      if (error) *error = "参数格式不正确, 应为 MailTo;0;地址;标题;内容";
      return std::nullopt;
    }
    from = c + 1;
  }
  MailCommand mail;
  // For "MailTo;0;a@b;Hi;x;y" the cuts are 6, 8, 12 and 15, giving "a@b", "Hi" and "x;y"; later
  // semicolons stay in the message.
  mail.address = argument.substr(cut[1] + 1, cut[2] - cut[1] - 1);
  mail.title = argument.substr(cut[2] + 1, cut[3] - cut[2] - 1);
  mail.message = argument.substr(cut[3] + 1);
  if (mail.address.empty()) {
    if (error) *error = "收件地址为空";
    return std::nullopt;
  }
  if (kestrel::HasLineBreakOrNul(mail.address) || kestrel::HasLineBreakOrNul(mail.title)) {
    if (error) *error = "收件地址或标题含有换行或空字符, 拒绝发送";
    return std::nullopt;
  }
  return mail;
}

}  // namespace corvane::postrider
