// Modem answers on arbitrary bytes: the SMSC extraction of "AT+CSCA?", the
// completion rule of collected answers (fed in reads of up to 128 bytes),
// the message list parsers (whole and arriving) and the final result and
// prompt rules on the collected text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modem/AtChannel.h"
#include "modem/ModemAnswer.h"
#include "modem/PduCodec.h"

using namespace corvane;
using namespace corvane::gannet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string smsc = SmscFromAnswer(bytes);
  if (smsc.size() > 16) __builtin_trap();

  std::string collected;
  for (size_t at = 0; at < bytes.size(); at += 128) {
    collected.append(bytes.substr(at, 128));
    int state = AnswerState(collected);
    if (state < -1 || state > 1) __builtin_trap();
    if (state != 0) break;
  }
  std::vector<ModemMessage> records(8);
  ParseMessageList(collected, records);
  size_t consumed = 0;
  if (TakeListEntries(collected, records, consumed) > records.size() || consumed > collected.size())
    __builtin_trap();
  std::string error;
  FinalResult(collected, &error);
  HasPrompt(collected);
  return 0;
}
