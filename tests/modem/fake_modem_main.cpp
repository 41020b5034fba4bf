// The pseudo-terminal modem as a program of its own, for runs that need a
// modem outside a test binary (scripts/soak):
//   fake_modem LINK LOG
// LINK becomes a symbolic link to the modem's device; every PDU the driver
// submits is appended to LOG as "UNIX-SECONDS HEX". SIGUSR1 hangs the line
// up (LINK goes away), SIGUSR2 plugs a fresh modem in under LINK again,
// SIGTERM or SIGINT ends the program.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "ModemSimulator.h"

using corvane::gannet::test::ModemSimulator;

namespace {

volatile sig_atomic_t g_stop = 0, g_hangUp = 0, g_plugIn = 0;

void OnSignal(int sig) {
  if (sig == SIGUSR1) g_hangUp = 1;
  else if (sig == SIGUSR2) g_plugIn = 1;
  else g_stop = 1;
}

// The link is replaced in one rename: the driver never sees it missing
// while a modem is plugged in.
bool PointLink(const std::string& link, const std::string& device) {
  const std::string next = link + ".new";
  std::error_code ec;
  std::filesystem::remove(next, ec);
  std::filesystem::create_symlink(device, next, ec);
  if (ec) return false;
  std::filesystem::rename(next, link, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fake_modem LINK LOG\n");
    return 2;
  }
  const std::string link = argv[1];
  FILE* log = std::fopen(argv[2], "a");
  if (!log) {
    std::perror(argv[2]);
    return 1;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  for (int sig : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT}) sigaction(sig, &sa, nullptr);

  auto modem = std::make_unique<ModemSimulator>();
  if (!PointLink(link, modem->DevicePath())) {
    std::fprintf(stderr, "fake_modem: cannot make %s\n", link.c_str());
    return 1;
  }
  std::fprintf(stderr, "fake_modem: %s -> %s\n", link.c_str(), modem->DevicePath().c_str());
  size_t logged = 0;  // PDUs of the current modem already in LOG
  auto drain = [&] {
    if (!modem) return;
    const std::vector<std::string> pdus = modem->Submitted();
    for (; logged < pdus.size(); ++logged)
      std::fprintf(log, "%lld %s\n", static_cast<long long>(std::time(nullptr)), pdus[logged].c_str());
    std::fflush(log);
  };
  while (!g_stop) {
    usleep(100000);
    drain();
    if (g_hangUp) {
      g_hangUp = 0;
      if (modem) {
        modem->HangUp();
        std::error_code ec;
        std::filesystem::remove(link, ec);
        modem.reset();
        logged = 0;
        std::fprintf(stderr, "fake_modem: line hung up\n");
      }
    }
    if (g_plugIn) {
      g_plugIn = 0;
      if (!modem) {
        modem = std::make_unique<ModemSimulator>();
        PointLink(link, modem->DevicePath());
        std::fprintf(stderr, "fake_modem: plugged in again: %s\n", modem->DevicePath().c_str());
      }
    }
  }
  drain();
  std::error_code ec;
  std::filesystem::remove(link, ec);
  std::fclose(log);
  return 0;
}
