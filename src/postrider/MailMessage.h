// The mail as it goes on the wire: headers with RFC 2047 encoded words
// (UTF-8, base64) for any text that is not plain ASCII, a Date and a
// Message-ID, and the UTF-8 body in base64 with CRLF line breaks.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace corvane::postrider {

struct MailHeader {
  std::string senderName;     // display name (MailSender)
  std::string senderAddress;  // Account
  std::string to;
  std::string subject;
};

// "=?UTF-8?B?...?=" words of at most 75 characters, split on character
// boundaries and joined by CRLF + blank; ASCII text without "=?" as is.
std::string EncodeHeaderText(std::string_view utf8);
std::string Base64(std::string_view bytes);

// The whole message. `when` fills Date; `messageId` is "<...@...>".
std::string ComposeMail(const MailHeader& header, std::string_view body, std::time_t when,
                        const std::string& messageId);

// A fresh "<time.pid.random@domain>" identifier.
std::string NewMessageId(std::string_view domain);

}  // namespace corvane::postrider
