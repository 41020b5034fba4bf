// postrider "MailTo;0;ADDRESS;TITLE;MESSAGE": sends one mail with the [Mail]
// settings of the program folder's Config.ini. Exit status 0 only when the
// server accepted the mail; 2 for a bad argument or setting, 1 when sending
// failed. Errors go to standard error and, with IsMailLog, to Log/Mail.log.
#include <cstdio>
#include <ctime>
#include <string>

#include "foundation/GbkCodec.h"
#include "foundation/ProgramFolder.h"
#include "foundation/TextUtil.h"
#include "notify/NotifySettings.h"
#include "notify/NotifyText.h"
#include "postrider/MailCommand.h"
#include "postrider/MailMessage.h"
#include "postrider/SmtpSend.h"

namespace {

using namespace corvane;

// Appends one GBK line with a local time stamp. A log that cannot be opened is skipped silently,
// so logging never changes the exit status. The folder and file name are joined as they are, so
// logFolder must end with its own separator.
void MailLog(const kestrel::NotifySettings& s, const std::string& line) {
  if (!s.isMailLog) return;
  std::FILE* f = std::fopen((s.logFolder + "Mail.log").c_str(), "ab");
  if (f == nullptr) return;
  const std::string gbk = Utf8ToGbk(LocalTimeText("%Y%m%d%H%M%S") + " | " + line + "\r\n");
  std::fwrite(gbk.data(), 1, gbk.size(), f);
  std::fclose(f);
}

// Returns `code` so that main can report and leave in one statement; `s` is null while no settings
// are loaded yet.
int Fail(const kestrel::NotifySettings* s, int code, const std::string& text) {
  std::fprintf(stderr, "postrider: %s\n", text.c_str());
  if (s != nullptr) MailLog(*s, text);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail(nullptr, 2, "用法: postrider \"MailTo;0;地址;标题;内容\"");
  const kestrel::NotifySettings s = kestrel::LoadNotifySettings(ProgramFolder());
  std::string error;
  auto mail = postrider::ParseMailCommand(argv[1], &error);
  if (!mail) return Fail(&s, 2, error);
  // The account goes unencoded into the From line, where a line break would begin another header.
  // ParseMailCommand has already checked the address and title.
  if (kestrel::HasLineBreakOrNul(s.mailSender) || kestrel::HasLineBreakOrNul(s.account)) {
    return Fail(&s, 2, "发件人或帐号含有换行或空字符, 拒绝发送");
  }
  if (s.smtpSvr.empty() || s.smtpPort < 1 || s.smtpPort > 65535) {
    return Fail(&s, 2, "SMTP服务器设置不正确");
  }
  // Takes what follows the first '@', or the whole account when it has none; an account ending in
  // that '@' leaves nothing and gets the fallback.
  std::string domain =
      s.account.substr(s.account.find('@') == std::string::npos ? 0 : s.account.find('@') + 1);
  if (domain.empty()) domain = "postrider.invalid";
  const std::string message =
      postrider::ComposeMail({s.mailSender, s.account, mail->address, mail->title}, mail->message,
                             std::time(nullptr), postrider::NewMessageId(domain));
  // The values follow the field order of SmtpServer, and the timeout keeps its default of 60.
  postrider::SmtpServer server{s.smtpSvr, s.smtpPort, s.isMailAuth != 0, s.account, s.psw};
  if (!postrider::SendMail(server, s.account, mail->address, message, &error)) {
    return Fail(&s, 1, "邮件发送失败: " + mail->address + " " + error);
  }
  MailLog(s, "邮件已发送: " + mail->address + " " + mail->title);
  return 0;
}
