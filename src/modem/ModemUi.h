// The library's user-facing pieces, present in a full build and absent in a
// core-only one: the message box of reports, the delivery onto the host's
// event loop, and the settings dialog.
#pragma once

#include <string>

#include "modem/SmsModem.h"

namespace corvane::gannet {

// Installs the message-box hook and the poster factory on `modem`.
void InstallModemUi(SmsModem& modem);
// Shows "短信设置" for `settings` (Config.ini in `folder`); true when confirmed.
bool ShowModemSettings(ModemSettings& settings, const std::string& folder);

}  // namespace corvane::gannet
