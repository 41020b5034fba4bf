/*
 * Gives the engine tests their surroundings: virtual networks built by a script, threads with
 * namespaces of their own, and a capture of the log and message boxes. A TestNetwork is named and
 * brought up by Build and taken down by its destructor, and RunInNamespace lets a test body act
 * from one of its hosts. Namespaces and capabilities are changed on short-lived threads, so the
 * test's main thread keeps its own. LogCapture redirects process-wide log settings, so two of them
 * should not overlap.
 */
#include "TestNetwork.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "foundation/GbkCodec.h"
#include "foundation/Log.h"

extern char** environ;

namespace corvane::test {

// Returns the script's exit code, 127 if it could not be started, or 128 if it did not exit
// normally, for example through a signal.
int RunNetnsScript(const std::vector<std::string>& args) {
  std::string script = std::string(CORVANE_SOURCE_DIR) + "/scripts/netns";
  std::vector<char*> argv;
  argv.push_back(script.data());
  // posix_spawn wants pointers to mutable characters, so the arguments are copied. The copies must
  // outlive the call, as argv only points into them.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 127;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Returns null with `reason` filled in when the network cannot be made, so callers can skip with
// that text.
std::unique_ptr<TestNetwork> TestNetwork::Build(std::string& reason) {
  if (geteuid() != 0) {
    reason = "network namespaces need root (CAP_SYS_ADMIN); run as root as CI does";
    return nullptr;
  }
  if (access("/usr/sbin/ip", X_OK) != 0 && access("/sbin/ip", X_OK) != 0) {
    reason = "iproute2 (ip) is not installed";
    return nullptr;
  }
  RunNetnsScript({"clean"});
  // The process id keeps parallel test programs apart and the counter keeps networks within one
  // program apart, as in cvn-1234-0 and cvn-1234-1.
  static std::atomic<int> counter{0};
  std::string name = "cvn-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  if (RunNetnsScript({"up", name}) != 0) {
    // A failed "up" may have made part of the network, so it is taken down here, where no object
    // exists to do it.
    RunNetnsScript({"down", name});
    reason = "scripts/netns up " + name + " failed: network namespaces cannot be created here";
    return nullptr;
  }
  return std::unique_ptr<TestNetwork>(new TestNetwork(name));
}

TestNetwork::~TestNetwork() { RunNetnsScript({"down", name_}); }

bool TestNetwork::Configure(const std::string& command, const std::string& arg) {
  return RunNetnsScript({command, name_, arg}) == 0;
}

// Returns whether the namespace was joined and says nothing about what `body` achieved.
bool RunInNamespace(const std::string& ns, const std::function<void()>& body) {
  bool joined = false;
  std::thread t([&] {
    int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    joined = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    if (joined) body();
  });
  t.join();
  return joined;
}

bool RunIsolated(int cloneFlags, const std::function<void()>& body) {
  bool made = false;
  int error = 0;
  std::thread t([&] {
    made = unshare(cloneFlags) == 0;
    // errno belongs to the thread, so it is carried out by hand and set again for the caller.
    error = errno;
    if (made) body();
  });
  t.join();
  errno = error;
  return made;
}

bool DropNetRawCapability() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  // Version 3 spreads the capabilities over two 32-bit words. CAP_NET_RAW is 13, so this clears
  // bit 13 of word 0, for the calling thread only.
  data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
  return syscall(SYS_capset, &header, data) == 0;
}

struct LogCapture::Boxes {
  std::mutex mutex;
  std::vector<std::string> texts;
};

LogCapture::LogCapture() : boxes_(std::make_shared<struct Boxes>()) {
  char tmpl[] = "/tmp/cvn-enginelog-XXXXXX";
  folder_ = mkdtemp(tmpl) ? tmpl : "/tmp";
  LogConfig config;
  config.debug = 1;
  config.logLevel = 0;
  config.logFolder = folder_ + "/";
  SetLogConfig(config);
  auto boxes = boxes_;
  // The hook holds its own share of the list, so a call still under way has somewhere to write
  // even when the capture is gone.
  SetMessageBoxHook([boxes](const std::string& text, int) {
    std::lock_guard lock(boxes->mutex);
    boxes->texts.push_back(text);
  });
}

LogCapture::~LogCapture() {
  SetMessageBoxHook({});
  SetLogConfig(LogConfig{});
  std::remove((folder_ + "/Trace.log").c_str());
  rmdir(folder_.c_str());
}

// Reduces each line to its text: what follows the first " | ", without the last " #" part and
// trailing blanks. Lines without a bar are dropped.
std::vector<std::string> LogCapture::Lines() const {
  std::ifstream in(folder_ + "/Trace.log", std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = GbkToUtf8(buffer.str());
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    size_t bar = line.find(" | ");
    if (bar == std::string::npos) continue;
    line = line.substr(bar + 3);
    size_t hash = line.rfind(" #");
    if (hash != std::string::npos) line = line.substr(0, hash);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Counts lines, not occurrences, and reads the file again on each call, so it sees what was logged
// up to now.
int LogCapture::Count(const std::string& part) const {
  int n = 0;
  for (const auto& line : Lines())
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

std::vector<std::string> LogCapture::Boxes() const {
  std::lock_guard lock(boxes_->mutex);
  return boxes_->texts;
}

}  // namespace corvane::test
