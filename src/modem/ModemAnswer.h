// Reading a modem's answer line by line: final result codes, the PDU
// prompt, and the unsolicited result codes (new message, ring, status
// report, ...) that a modem may put anywhere, even inside an answer.
// Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace corvane::gannet {

// An unsolicited result code line ("+CMTI: ...", "RING", ...), CR/LF removed.
bool IsUnsolicited(std::string_view line);

// The final result of what has been collected for one command, complete
// lines only, unsolicited lines skipped: 1 "OK", -1 "ERROR", "+CMS ERROR: n"
// or "+CME ERROR: n" (`errorText` then holds that line), 0 none yet.
int FinalResult(std::string_view collected, std::string* errorText = nullptr);

// The "> " prompt of a submission at the start of a line, wherever in the
// answer it stands.
bool HasPrompt(std::string_view collected);

}  // namespace corvane::gannet
