/*
 * Exposes one process-wide modem through C++ functions, with the plain C names forwarding to them.
 * The modem is a function-local static that a namespace-scope reference forces into being at load
 * time, so its settings and log target are in place before a host makes its first call. Answers
 * leave through caller-owned buffers, cut to a fixed size.
 */
#include <algorithm>
#include <cstring>

#include "modem/GannetApi.h"
#include "modem/ModemSettings.h"
#include "modem/ModemUi.h"
#include "foundation/ProgramFolder.h"
#include "modem/SmsModem.h"

namespace corvane::gannet {
namespace {

// The one modem of the process, set up when the library is loaded: settings
// from the host program's Config.ini, the log folder created.
struct Gannet {
  // The order of these members matters: they are initialised as declared, and the initialiser of
  // the modem calls LoadedSettings, which uses both the folder and the settings.
  std::string folder = ProgramFolder();
  ModemSettings settings;
  SmsModem modem{LoadedSettings()};

  ModemSettings& LoadedSettings() {
    settings.Load(folder);
    // Done before the modem is constructed, so that anything it logs from then on uses the
    // configured target.
    SetModemLogConfig(settings.LogConfig(folder));
    return settings;
  }
  Gannet() { InstallModemUi(modem); }
};

Gannet& TheGannet() {
  static Gannet gannet;
  return gannet;
}
// Constructed at load time, not at the first call.
[[maybe_unused]] Gannet& loaded = TheGannet();

// The buffer must have room for maxBytes + 1 bytes because of the NUL: 24 for LibGetSmsc, 257 for
// LibRunSmsAT. Longer text is cut.
void CopyOut(const std::string& text, char* buffer, size_t maxBytes) {
  if (!buffer) return;
  size_t n = std::min(text.size(), maxBytes);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace
}  // namespace corvane::gannet

using corvane::gannet::TheGannet;

int LibIniSms(SmsResultProc result, SmsReceiveProc receive, unsigned long user) {
  return TheGannet().modem.IniSms(result, receive, user);
}
int LibSendSms(std::string phone, std::string content, int id) {
  return TheGannet().modem.SendSms(std::move(phone), std::move(content), id);
}
void LibCloseSms() { TheGannet().modem.CloseSms(); }
void LibGetSmsc(char* buffer) { corvane::gannet::CopyOut(TheGannet().modem.GetSmsc(), buffer, 23); }
void LibRunSmsAT(std::string command, char* buffer) {
  corvane::gannet::CopyOut(TheGannet().modem.RunSmsAT(command), buffer, 256);
}
void LibSetSms() {
  auto& g = TheGannet();
  // The dialog works on the shared settings object; the modem is told to take the settings only
  // when the dialog reports true.
  if (corvane::gannet::ShowModemSettings(g.settings, g.folder)) g.modem.TakeSettings();
}
void LibSetTestStatus(bool on) { TheGannet().modem.SetTestStatus(on); }

extern "C" {
int IniSms(SmsResultProc result, SmsReceiveProc receive, unsigned long user) {
  return LibIniSms(result, receive, user);
}
int SendSms(std::string phone, std::string content, int id) {
  return LibSendSms(std::move(phone), std::move(content), id);
}
void CloseSms() { LibCloseSms(); }
void GetSmsc(char* buffer) { LibGetSmsc(buffer); }
void RunSmsAT(std::string command, char* buffer) { LibRunSmsAT(std::move(command), buffer); }
void SetSms() { LibSetSms(); }
void SetTestStatus(bool on) { LibSetTestStatus(on); }
}
