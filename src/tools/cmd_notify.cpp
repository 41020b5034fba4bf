// mbtool notify send: loads libkestrel.so the way the alarm module does
// (OnCreate, OnSend, OnClose) with the program folder as Kestrel's host
// folder, and prints OnSend's result and Kestrel's last error.
#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "foundation/GbkCodec.h"
#include "foundation/ProgramFolder.h"
#include "tocsin/KestrelLibrary.h"
#include "tools/MbtoolCommand.h"

namespace corvane::mbtool {
namespace {

int RunNotify(Args& args);

const MbtoolCommand kNotify(
    "notify",
    "notify send [--folder DIR] [--wait SECONDS] TEXT TYPE\n"
    "                                   hands TEXT (with <addr>, <msg>, <title> tags) to\n"
    "                                   Kestrel; TYPE 1 SMS, 2 mail, 3 both; prints the result\n"
    "                                   (1 or 0) and Kestrel's last error; --wait keeps the\n"
    "                                   modem open that long for the send results",
    RunNotify);

// The program folder when it holds the library, else mbtool's own folder.
std::string KestrelFolder() {
  std::error_code ec;
  if (std::filesystem::exists(tocsin::KestrelLibraryPath("Kestrel.dll", ProgramFolder()), ec))
    return ProgramFolder();
  return ExecutableFolder();
}

int RunNotify(Args& args) {
  if (args.empty() || args[0] != "send") return UsageError(kNotify, "notify needs send");
  args.erase(args.begin());
  TakeFolderOption(args);
  const auto wait = TakeOption(args, "--wait");
  if (args.size() != 2) return UsageError(kNotify, "notify send needs TEXT and TYPE");
  int type = 0;
  try {
    type = std::stoi(args[1]);
  } catch (...) {
    return UsageError(kNotify, "TYPE must be a number (1 SMS, 2 mail, 3 both)");
  }
  bool lossy = false;
  const std::string gbkText = Utf8ToGbk(args[0], &lossy);
  if (lossy) {
    std::fprintf(stderr, "mbtool: the text holds characters that GBK cannot represent\n");
    return 1;
  }
  // Kestrel's own copy of the program-folder rule starts from CORVANE_HOME.
  setenv("CORVANE_HOME", ProgramFolder().c_str(), 1);

  tocsin::KestrelLibrary kestrel;
  if (!kestrel.Load("Kestrel.dll", KestrelFolder())) {
    std::fprintf(stderr, "mbtool: cannot load %s\n",
                 tocsin::KestrelLibraryPath("Kestrel.dll", KestrelFolder()).c_str());
    return 1;
  }
  const bool sent = kestrel.Send(gbkText, type);
  std::string lastError;
  const std::string path = tocsin::KestrelLibraryPath("Kestrel.dll", KestrelFolder());
  if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    if (auto fn = reinterpret_cast<const char* (*)()>(dlsym(handle, "KestrelLastError")))
      lastError = GbkToUtf8(fn());
    dlclose(handle);
  }
  std::printf("%d\n%s\n", sent ? 1 : 0, lastError.c_str());
  std::fflush(stdout);
  if (wait) std::this_thread::sleep_for(std::chrono::seconds(std::max(0, std::atoi(wait->c_str()))));
  kestrel.Unload();
  return sent ? 0 : 1;
}

}  // namespace
}  // namespace corvane::mbtool
