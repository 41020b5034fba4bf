// One mail to one recipient over SMTP with libcurl: STARTTLS when the server
// offers it, SMTPS on port 465, login when `auth` is set.
#pragma once

#include <string>

namespace corvane::postrider {

struct SmtpServer {
  std::string host;
  int port = 25;
  bool auth = true;
  std::string user;
  std::string password;
  int timeoutSeconds = 60;
};

// True only when the server accepted the mail; otherwise `error` holds
// libcurl's reason.
bool SendMail(const SmtpServer& server, const std::string& from, const std::string& to,
              const std::string& message, std::string* error);

}  // namespace corvane::postrider
