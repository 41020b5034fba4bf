// mbtool sms: one SMS sent, or received messages listened for, through the
// modem driver (gannet_core, linked in: the same SmsModem that libgannet.so
// exports). The port comes from --device instead of Config.ini; the [Log]
// keys of the program folder's Config.ini still apply (SMS.log).
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "foundation/GbkCodec.h"
#include "foundation/JsonText.h"
#include "tools/MbtoolCommand.h"
#include "modem/ModemLog.h"
#include "modem/ModemSettings.h"
#include "foundation/ProgramFolder.h"
#include "modem/SmsModem.h"

namespace corvane::mbtool {
namespace {

using gannet::kSmsSent;
using gannet::ModemLogConfig;
using gannet::ModemSettings;
using gannet::SetModemBoxHook;
using gannet::SetModemLogConfig;
using gannet::SmsModem;

// Sends one SMS or prints incoming ones through the modem driver. RunSms checks the arguments and
// the text, blocks the stop signals, sets up logging and hooks, and only then creates the modem
// and starts it with IniSms. Results come back through OnResult, which records them in a shared
// Outcome that the send branch waits on; received messages go straight to standard output through
// OnReceive. Once the modem object exists, each way out passes through CloseSms.
int RunSms(Args& args);

const MbtoolCommand kSms(
    "sms",
    "sms send --device DEV [--rate N] [--verbose] PHONE TEXT\n"
    "                                   sends one SMS; prints each attempt's result code\n"
    "                                   (0 failed, 1 sent, 2 timed out), the final one last\n"
    "sms listen --device DEV [--rate N] [--verbose]\n"
    "                                   prints received SMS as JSON lines until stopped;\n"
    "                                   says on standard error when the modem is lost and back",
    RunSms);

// The meeting point of OnResult and the waiting RunSms. The mutex guards both numbers, and last
// stays -1 until a first result arrives.
struct Outcome {
  std::mutex mutex;
  std::condition_variable cv;
  int attempts = 0;
  int last = -1;
};
// OnResult gets no pointer to the Outcome, so both sides reach the same object through this
// function's static.
Outcome& TheOutcome() {
  static Outcome outcome;
  return outcome;
}

void OnResult(int, int result, unsigned long) {
  Outcome& o = TheOutcome();
  std::lock_guard lock(o.mutex);
  // Flushed at once so that a reader on a pipe sees each attempt as it happens, not when the
  // program ends.
  std::printf("%d\n", result);
  std::fflush(stdout);
  ++o.attempts;
  o.last = result;
  o.cv.notify_all();
}

// Sender and content arrive in GBK and are converted for the UTF-8 output; the time is passed on
// as it is.
void OnReceive(int index, std::string sender, std::string time, std::string content, unsigned long) {
  std::printf("{\"index\":%d,\"sender\":%s,\"time\":%s,\"content\":%s}\n", index,
              JsonString(GbkToUtf8(sender)).c_str(), JsonString(time).c_str(), JsonString(GbkToUtf8(content)).c_str());
  std::fflush(stdout);
}

int RunSms(Args& args) {
  if (args.empty()) return UsageError(kSms, "sms needs send or listen");
  std::string verb = args[0];
  args.erase(args.begin());
  TakeFolderOption(args);
  auto device = TakeOption(args, "--device");
  auto rate = TakeOption(args, "--rate");
  bool verbose = TakeSwitch(args, "--verbose");
  if (!device) return UsageError(kSms, "sms needs --device DEV");
  if (verb == "send" && args.size() != 2) return UsageError(kSms, "sms send needs PHONE and TEXT");
  if (verb == "listen" && !args.empty()) return UsageError(kSms, "sms listen takes no further arguments");
  if (verb != "send" && verb != "listen") return UsageError(kSms, "unknown sms command '" + verb + "'");

  std::string gbkText;
  if (verb == "send") {
    bool lossy = false;
    // Converted before the device is touched, so an unsuitable text fails without opening the
    // modem.
    gbkText = Utf8ToGbk(args[1], &lossy);
    if (lossy) {
      std::fprintf(stderr, "mbtool: the text holds characters that GBK cannot represent\n");
      return 1;
    }
  }

  // Signals end `listen`; the driver's threads must not take them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // New threads inherit the signal mask of their creator, so this must come before the modem is
  // created and started. sigwait below also needs the signals blocked; otherwise their default
  // action would end the process without CloseSms.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const std::string folder = ProgramFolder();
  ModemSettings settings;
  // Loading comes first because it fills the whole object; the device and rate from the command
  // line then replace the loaded values. Without --rate it is 9600, whatever the settings say.
  settings.Load(folder);
  settings.COM = *device;
  settings.RATE = rate ? *rate : "9600";
  ModemLogConfig log = settings.LogConfig(folder);
  if (verbose) log.debug = 1;
  SetModemLogConfig(log);
  SetModemBoxHook([](const std::string& text) { std::fprintf(stderr, "mbtool: %s\n", text.c_str()); });

  SmsModem modem(settings);
  // Set before IniSms, so that the hook is in place when the driver starts working.
  modem.SetStateHook([](bool up, const std::string& text) {
    if (up)
      std::fprintf(stderr, "mbtool: the modem answers again (%s)\n", text.c_str());
    else
      std::fprintf(stderr, "mbtool: the modem is lost (%s); reconnecting\n", text.c_str());
  });
  if (modem.IniSms(OnResult, OnReceive, 0) != 1) {
    modem.CloseSms();
    return 1;
  }
  int code = 0;
  if (verb == "send") {
    if (modem.SendSms(args[0], gbkText, 1) != 1) {
      std::fprintf(stderr, "mbtool: the message was refused (--verbose tells why)\n");
      code = 1;
    } else {
      Outcome& o = TheOutcome();
      std::unique_lock lock(o.mutex);
      // Ends at the first success or after three results: 0, 2, 1 exits with 0, while 0, 2, 0
      // exits with 1. The condition is tested under the lock before sleeping, so a result that
      // came in before this line is not missed.
      o.cv.wait(lock, [&] { return o.last == kSmsSent || o.attempts >= 3; });
      code = o.last == kSmsSent ? 0 : 1;
    }
  } else {
    int signal = 0;
    // Listening happens in the callbacks; this thread only sleeps until SIGINT or SIGTERM arrives.
    sigwait(&stopSignals, &signal);
  }
  modem.CloseSms();
  return code;
}

}  // namespace
}  // namespace corvane::mbtool
