/*
 * Decides from the bytes collected so far whether a command has finished, failed or is ready for
 * PDU input. The functions keep no state between calls, so the caller passes the whole answer
 * again each time it grows.
 */
#include "modem/ModemAnswer.h"

#include <array>

namespace corvane::gannet {
namespace {

// Compared as prefixes. The colon keeps "+CMT:" from matching "+CMTI:", which matters because only
// the former is followed by a PDU line.
constexpr std::array<std::string_view, 16> kUnsolicited = {
    "+CMTI:", "+CMT:",  "+CDSI:", "+CDS:",   "+CBM:", "+CBMI:", "RING",    "+CRING:",
    "+CLIP:", "+CREG:", "+CGREG:", "+CIEV:", "+CUSD:", "^",     "+CSQN:", "NO CARRIER",
};

// These carry a PDU on the line after them.
bool CarriesPdu(std::string_view line) {
  return line.rfind("+CMT:", 0) == 0 || line.rfind("+CDS:", 0) == 0 || line.rfind("+CBM:", 0) == 0;
}

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == '\r') line.remove_prefix(1);
  return line;
}

}  // namespace

bool IsUnsolicited(std::string_view line) {
  line = Trimmed(line);
  for (std::string_view code : kUnsolicited)
    if (line.rfind(code, 0) == 0) return true;
  return false;
}

int FinalResult(std::string_view collected, std::string* errorText) {
  // Set after a line that announces a PDU, so that the PDU is passed over too. Blank lines do not
  // use it up, as they are skipped before it is tested.
  bool skipNext = false;
  size_t pos = 0;
  while (pos < collected.size()) {
    size_t end = collected.find('\n', pos);
    if (end == std::string_view::npos) break;  // an unfinished line decides nothing
    std::string_view line = Trimmed(collected.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    if (skipNext) {
      skipNext = false;
      continue;
    }
    if (IsUnsolicited(line)) {
      skipNext = CarriesPdu(line);
      continue;
    }
    // The whole line must be "OK", so text that merely contains it does not end the command. The
    // first final result decides; later lines are not read.
    if (line == "OK") return 1;
    if (line == "ERROR" || line.rfind("+CMS ERROR:", 0) == 0 || line.rfind("+CME ERROR:", 0) == 0) {
      if (errorText) *errorText = std::string(line);
      return -1;
    }
  }
  return 0;
}

bool HasPrompt(std::string_view collected) {
  // "\r\n> " matches, while "a> " inside a text does not.
  for (size_t at = collected.find("> "); at != std::string_view::npos; at = collected.find("> ", at + 1))
    if (at == 0 || collected[at - 1] == '\n' || collected[at - 1] == '\r') return true;
  return false;
}

}  // namespace corvane::gannet
