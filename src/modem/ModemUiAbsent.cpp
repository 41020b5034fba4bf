// Core-only build: reports go to standard error, received messages are
// delivered on the library's delivery thread, and there is no dialog.
#include "modem/ModemUi.h"

namespace corvane::gannet {

void InstallModemUi(SmsModem&) {}

bool ShowModemSettings(ModemSettings&, const std::string&) {
  MODEM_LOG("短信设置对话框在此版本中不可用");
  return false;
}

}  // namespace corvane::gannet
