// What the settings dialog "短信设置" shows and takes back, without the
// widgets: its lists, and the rule of the confirmed dialog.
#pragma once

#include <string>
#include <vector>

#include "modem/ModemSettings.h"

namespace corvane::gannet {

struct ModemSettingsForm {
  std::string COM;
  std::string RATE;
  std::string SMSC;  // shown read-only
  bool RecordSms = false;
};

ModemSettingsForm FormOf(const ModemSettings& settings);

// The port list: "COM1".."COM6", then the USB and ACM serial devices of this
// machine (/dev/ttyUSB*, /dev/ttyACM*) in name order.
std::vector<std::string> ModemPortChoices();
// "300" .. "921600".
const std::vector<std::string>& ModemRateChoices();

// "确定": true when the port name or the rate changed (the restart message
// is due); then the four values are taken over, saved to `folder`/Config.ini
// and the log configuration follows RecordSms.
bool ApplyModemSettingsForm(ModemSettings& settings, const ModemSettingsForm& form,
                            const std::string& folder);

}  // namespace corvane::gannet
