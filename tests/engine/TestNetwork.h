// Test fixtures for probes against real counterparts: the namespaced test
// network of scripts/netns, a thread that joins a namespace, and a capture
// of the log lines written while a test runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

// Addresses of the test network (scripts/netns).
inline constexpr const char* kRouter1 = "192.0.2.2";
inline constexpr const char* kRouter2 = "192.0.2.6";
inline constexpr const char* kRouter3 = "192.0.2.10";
inline constexpr const char* kTarget = "203.0.113.2";
inline constexpr const char* kTargetSecond = "198.51.100.2";

// One network per object, named "cvn-PID-N" so that test processes running
// in parallel never meet; removed by the destructor (and networks of dead
// processes by the next Build).
class TestNetwork {
 public:
  // Null with `reason` set when no network can be built here.
  static std::unique_ptr<TestNetwork> Build(std::string& reason);
  ~TestNetwork();

  // Runs "scripts/netns COMMAND NAME ARG"; true on success.
  bool Configure(const std::string& command, const std::string& arg);
  // The namespace of the client ("c") or a router ("r1".."r3"), "t".
  std::string Namespace(const std::string& role) const { return name_ + "-" + role; }

 private:
  explicit TestNetwork(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

// Runs `body` on a new thread inside namespace `ns` (a /run/netns name);
// threads it starts stay there too. False when the namespace cannot be
// joined.
bool RunInNamespace(const std::string& ns, const std::function<void()>& body);

// Runs `body` on a new thread in fresh, empty namespaces of the given
// clone flags (CLONE_NEWNET, CLONE_NEWNS, CLONE_NEWUTS); false with errno
// when they cannot be made.
bool RunIsolated(int cloneFlags, const std::function<void()>& body);

// The current thread gives up CAP_NET_RAW (effective set only).
bool DropNetRawCapability();

// Runs "scripts/netns ARGS..." and waits; the exit status.
int RunNetnsScript(const std::vector<std::string>& args);

// Log lines (UTF-8 texts without the level word and stamp) written while
// the capture lives, from any thread, with every level on.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> Lines() const;
  // Number of lines whose text contains `part`.
  int Count(const std::string& part) const;
  std::vector<std::string> Boxes() const;

 private:
  std::string folder_;
  struct Boxes;
  std::shared_ptr<struct Boxes> boxes_;
};

}  // namespace corvane::test
