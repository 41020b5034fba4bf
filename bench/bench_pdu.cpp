// The PDU codec against libgammu on the same messages (each from its own
// natural input: our GBK record, gammu's UCS2 structure; both to and from
// hexadecimal text), and the CPU an idle modem worker takes.
#include <benchmark/benchmark.h>
#include <gammu.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/GbkCodec.h"
#include "modem/PduCodec.h"
#include "modem/PduDigits.h"
#include "modem/SmsModem.h"

using namespace corvane;
using namespace corvane::gannet;

namespace {

struct Text {
  const char* name;
  std::string utf8;
};
// The list is built on the first call and lives until exit, so references into it stay valid.
// Position matters: DenseRange(0, 1) passes the index as the benchmark argument, so a third text
// would need wider ranges as well.
const std::vector<Text>& Texts() {
  static const std::vector<Text> texts = {
      {"ascii70", std::string(70, 'x')},
      {"chinese20", "服务器192.0.2.7网络中断，请尽快处理机房告警"},
  };
  return texts;
}

// Writes UTF-16 with the high byte first and ends with a two-byte zero. "+8" becomes 00 2B 00 38
// 00 00. The caller must provide two bytes per UTF-16 unit plus two, which is 142 for the
// 70-character text.
void ToGammu(unsigned char* dest, const std::string& utf8) {
  size_t i = 0;
  for (char16_t u : Utf8ToUtf16(utf8)) {
    dest[i++] = static_cast<unsigned char>(u >> 8);
    dest[i++] = static_cast<unsigned char>(u & 0xFF);
  }
  dest[i] = dest[i + 1] = 0;
}

ModemMessage OurMessage(const std::string& utf8) {
  ModemMessage m = EmptyModemMessage();
  SetField(m.szSmsc, "8613800100500");
  SetField(m.szPeer, "8613912345678");
  m.nDcs = 8;
  // The record holds GBK, so the conversion is done here, before any timed loop starts.
  SetField(m.szText, Utf8ToGbk(utf8));
  return m;
}

GSM_SMSMessage GammuMessage(const std::string& utf8, GSM_SMSMessageType type) {
  GSM_SMSMessage sms;
  // Clear first, then the library's defaults, then this message's own fields. Moving either call
  // further down would overwrite the fields set below.
  std::memset(&sms, 0, sizeof sms);
  GSM_SetDefaultSMSData(&sms);
  sms.PDU = type;
  sms.UDH.Type = UDH_NoUDH;
  sms.Class = -1;
  sms.Coding = SMS_Coding_Unicode_No_Compression;
  ToGammu(sms.SMSC.Number, "+8613800100500");
  ToGammu(sms.Number, "+8613912345678");
  ToGammu(sms.Text, utf8);
  // Counted in UTF-16 units, not UTF-8 bytes: the second text is 60 bytes in UTF-8 but 26 units
  // here.
  sms.Length = static_cast<int>(Utf8ToUtf16(utf8).size());
  sms.SMSC.Validity.Format = SMS_Validity_RelativeFormat;
  sms.SMSC.Validity.Relative = SMS_VALID_1_Hour;
  return sms;
}

// A UCS2 SMS-DELIVER PDU as hex.
std::string DeliverHex(const std::string& utf8) {
  std::string data;
  for (char16_t u : Utf8ToUtf16(utf8)) {
    AppendHexOctet(data, static_cast<uint8_t>(u >> 8));
    AppendHexOctet(data, static_cast<uint8_t>(u & 0xFF));
  }
  // The fixed header ends with the coding octet 08 and a seven-octet timestamp, so the user data
  // length has to follow directly.
  std::string out =
      "0891683108100005F0040D91683119325476F80008"
      "21501031540123";
  // Two hex digits make one octet, and for UCS2 the length field counts octets. The 26 units of
  // the second text give 104 digits, length 52, written as 34.
  AppendHexOctet(out, static_cast<uint8_t>(data.size() / 2));
  return out + data;
}

void BM_EncodeSubmitPdu(benchmark::State& state) {
  ModemMessage m = OurMessage(Texts()[state.range(0)].utf8);
  for (auto _ : state) benchmark::DoNotOptimize(EncodeSubmitPdu(m));
  state.SetLabel(Texts()[state.range(0)].name);
}

void BM_GammuEncodeSubmit(benchmark::State& state) {
  GSM_SMSMessage sms = GammuMessage(Texts()[state.range(0)].utf8, SMS_Submit);
  const GSM_SMSMessageLayout& l = PHONE_SMSSubmit;
  unsigned char frame[512];
  // A full 512-byte frame needs 1024 digits and a terminator, which fits.
  char hex[1100];
  for (auto _ : state) {
    int length = 0;
    GSM_EncodeSMSFrame(GSM_GetGlobalDebug(), &sms, frame, PHONE_SMSSubmit, &length, TRUE);
    // The library's frame is binary. Converting it inside the loop makes the timed work end in
    // hexadecimal text, like that of our encoder.
    EncodeHexBin(hex, frame + l.SMSCNumber, static_cast<size_t>(length));
    benchmark::DoNotOptimize(hex);
  }
  state.SetLabel(Texts()[state.range(0)].name);
}

void BM_DecodeDeliverPdu(benchmark::State& state) {
  std::string hex = DeliverHex(Texts()[state.range(0)].utf8);
  for (auto _ : state) {
    // A fresh record per round keeps one decode from leaving fields for the next. The gammu loop
    // pays a similar cost by clearing its structure.
    ModemMessage m = EmptyModemMessage();
    benchmark::DoNotOptimize(DecodeDeliverPdu(hex, m));
    benchmark::DoNotOptimize(m);
  }
  state.SetLabel(Texts()[state.range(0)].name);
}

void BM_GammuDecodePdu(benchmark::State& state) {
  std::string hex = DeliverHex(Texts()[state.range(0)].utf8);
  std::vector<unsigned char> bytes(hex.size() / 2);
  GSM_SMSMessage sms;
  for (auto _ : state) {
    DecodeHexBin(bytes.data(), reinterpret_cast<const unsigned char*>(hex.data()), hex.size());
    std::memset(&sms, 0, sizeof sms);
    size_t end = 0;
    // The last argument says that the frame starts with the SMSC address, as DeliverHex writes it.
    benchmark::DoNotOptimize(
        GSM_DecodePDUFrame(GSM_GetGlobalDebug(), &sms, bytes.data(), bytes.size(), &end, TRUE));
    benchmark::DoNotOptimize(sms);
  }
  state.SetLabel(Texts()[state.range(0)].name);
}

BENCHMARK(BM_EncodeSubmitPdu)->DenseRange(0, 1);
BENCHMARK(BM_GammuEncodeSubmit)->DenseRange(0, 1);
BENCHMARK(BM_DecodeDeliverPdu)->DenseRange(0, 1);
BENCHMARK(BM_GammuDecodePdu)->DenseRange(0, 1);

// A modem in a child process (so that its CPU is not counted): OK to
// everything, the SMSC to AT+CSCA?, an empty store to AT+CMGL.
pid_t StartModem(std::string& path) {
  int master = -1, slave = -1;
  char name[256] = {};
  termios raw{};
  // Raw mode stops the terminal from echoing the answers back to the child as if they were
  // commands, and from translating carriage returns and line feeds.
  cfmakeraw(&raw);
  if (openpty(&master, &slave, name, &raw, nullptr) != 0) return -1;
  path = name;
  pid_t pid = fork();
  // Also taken when fork fails: the caller then gets -1, as it does when no terminal can be
  // opened, and tests for both with <= 0.
  if (pid != 0) {
    close(master);
    return pid;  // the parent keeps the slave open
  }
  std::string line;
  char buf[256];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    // _exit skips the exit handlers and buffered output inherited from the benchmark process.
    if (n <= 0) _exit(0);
    // One read may carry part of a command or several. After "AT\rAT+C" the first is answered and
    // "AT+C" waits in line for the next read.
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] != '\r') {
        line += buf[i];
        continue;
      }
      std::string answer =
          line == "AT+CSCA?" ? "\r\n+CSCA: \"+8613800100500\",145\r\n\r\nOK\r\n" : "\r\nOK\r\n";
      if (write(master, answer.data(), answer.size()) < 0) _exit(0);
      line.clear();
    }
  }
}

// User plus system time of all threads of this process, so the modem worker is included and the
// child process is not.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// An idle modem: the worker polls the send ring and lists the store every
// five seconds; the delivery ticks once a second. CPU share of one core.
void BM_IdleWorkerCpu(benchmark::State& state) {
  std::string path;
  pid_t modemPid = StartModem(path);
  if (modemPid <= 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  ModemSettings settings;
  settings.COM = path;
  settings.RATE = "115200";
  SetModemLogConfig(ModemLogConfig{});
  SmsModem modem(settings);
  if (modem.IniSms(nullptr, nullptr, 0) != 1) {
    state.SkipWithError("modem did not start");
  } else {
    for (auto _ : state) {
      double cpu0 = CpuSeconds();
      auto t0 = std::chrono::steady_clock::now();
      // Six seconds is longer than the five-second listing interval, so the window has room for a
      // listing as well as the more frequent polling.
      std::this_thread::sleep_for(std::chrono::seconds(6));
      double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      // For example, 0.03 CPU seconds over 6 seconds of wall time is 0.5 percent.
      state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpu0) / wall;
    }
  }
  // The worker is closed while the child still answers; only then is the child ended, and waitpid
  // collects it so that no zombie remains. The path after a failed start comes through here too.
  modem.CloseSms();
  kill(modemPid, SIGTERM);
  waitpid(modemPid, nullptr, 0);
}
// The counter is assigned, not summed, so with more iterations only the last one's share would be
// reported.
BENCHMARK(BM_IdleWorkerCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
