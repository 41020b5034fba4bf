// Postrider's one argument, "MailTo;0;ADDRESS;TITLE;MESSAGE": the address
// lies between the second and third ";", the title between the third and
// fourth, the message is the rest (a ";" in it survives). Text is UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::postrider {

struct MailCommand {
  std::string address;
  std::string title;
  std::string message;
};

// nullopt with `error` set when the argument has fewer than four ";", the
// address is empty, or address or title hold CR, LF or NUL (they would
// become header lines of their own).
std::optional<MailCommand> ParseMailCommand(std::string_view argument, std::string* error);

}  // namespace corvane::postrider
