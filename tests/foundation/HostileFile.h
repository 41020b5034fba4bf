// Names that are not regular files (a FIFO, a directory) in the place of a
// file the suite reads, and a guard that turns a reader blocked on a FIFO
// into a test failure instead of a hung test.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

namespace corvane::test {

enum class Hostile { kFifo, kDirectory };

inline const char* HostileName(Hostile kind) { return kind == Hostile::kFifo ? "FIFO" : "directory"; }

inline bool MakeHostile(const std::string& path, Hostile kind) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return kind == Hostile::kFifo ? mkfifo(path.c_str(), 0644) == 0 : mkdir(path.c_str(), 0755) == 0;
}

// Runs `call`; true when it returned within a few seconds. A reader still
// waiting on the FIFO at `path` is then let go (a writer opens and closes
// it, the reader sees the end) so that the test can go on and fail.
inline bool ReturnsWithoutWaiting(const std::string& path, std::function<void()> call) {
  auto done = std::async(std::launch::async, std::move(call));
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
  for (int i = 0; i < 100 && done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  done.wait();
  return false;
}

}  // namespace corvane::test
