/*
 * Supplies the settings dialog with values and choices and takes the confirmed form back. FormOf
 * copies the settings out, and ApplyModemSettingsForm carries the form into the record, the file
 * and then the running log.
 */
#include "modem/ModemSettingsForm.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace corvane::gannet {

ModemSettingsForm FormOf(const ModemSettings& settings) {
  return {settings.COM, settings.RATE, settings.SMSC, settings.RecordSms != 0};
}

std::vector<std::string> ModemPortChoices() {
  std::vector<std::string> ports = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"};
  std::vector<std::string> found;
  std::error_code ec;
  // If /dev cannot be opened, the error_code constructor gives an end iterator and the list holds
  // just the COM names.
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0) found.push_back(entry.path().string());
  }
  // Shorter names sort first, so ttyUSB2 comes before ttyUSB10; plain text order would reverse
  // them.
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  ports.insert(ports.end(), found.begin(), found.end());
  return ports;
}

const std::vector<std::string>& ModemRateChoices() {
  static const std::vector<std::string> rates = {"300",   "1200",  "2400",   "4800",   "9600",   "19200",
                                                 "38400", "57600", "115200", "230400", "460800", "921600"};
  return rates;
}

bool ApplyModemSettingsForm(ModemSettings& settings, const ModemSettingsForm& form,
                            const std::string& folder) {
  // Must be compared before the assignments below, which make both sides equal.
  bool restart = form.COM != settings.COM || form.RATE != settings.RATE;
  settings.COM = form.COM;
  settings.RATE = form.RATE;
  settings.SMSC = form.SMSC;
  settings.RecordSms = form.RecordSms ? 1 : 0;
  // A failed save is only logged: the new values stay in force in memory and the result is
  // unaffected.
  if (!settings.Save(folder)) MODEM_LOG("保存设置失败: %sConfig.ini", folder.c_str());
  SetModemLogConfig(settings.LogConfig(folder));
  return restart;
}

}  // namespace corvane::gannet
