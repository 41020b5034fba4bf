// Shared pieces of the modem tests: a temporary folder, SMS.log reading,
// short time limits, and a recorder of callbacks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/GbkCodec.h"
#include "modem/ModemLog.h"
#include "modem/ModemTimings.h"

namespace corvane::gannet::test {

inline std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gannet-XXXXXX").string();
  return std::string(mkdtemp(pattern.data())) + "/";
}

// SMS.log as UTF-8.
inline std::string ReadLog(const std::string& folder) {
  std::ifstream in(folder + "SMS.log", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return GbkToUtf8(s.str());
}

// SMS.log as UTF-8 once it holds `text`, or as it is after `ms`: the worker
// writes its line after the callback that the test waits for.
inline std::string WaitForLog(const std::string& folder, const std::string& text, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::string log = ReadLog(folder);
  while (log.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = ReadLog(folder);
  }
  return log;
}

inline ModemTimings FastTimings() {
  ModemTimings t;
  t.idleStepMs = 20;
  t.answerStepMs = 10;
  t.stopWaitMs = 5;
  t.listEveryMs = 300;
  t.sendTimeoutMs = 400;
  t.listTimeoutMs = 400;
  t.deleteTimeoutMs = 300;
  t.retryWaitMs = 30;
  t.timerMs = 50;
  t.promptTries = 3;
  t.promptWaitMs = 50;
  t.interByteMs = 100;
  t.readBaseMs = 150;
  t.writeBaseMs = 100;
  t.lateConfirmMs = 300;
  t.reconnectEveryMs = 100;
  return t;
}

struct ResultCall {
  int id, result;
  unsigned long user;
};
struct ReceiveCall {
  int index;
  std::string sender, time, content;
  unsigned long user;
};

// Collects callbacks from any thread; waits for a count with a generous limit.
class CallbackLog {
 public:
  void Result(const ResultCall& c) {
    std::lock_guard lock(mutex_);
    results_.push_back(c);
    cv_.notify_all();
  }
  void Receive(const ReceiveCall& c) {
    std::lock_guard lock(mutex_);
    receives_.push_back(c);
    cv_.notify_all();
  }
  std::vector<ResultCall> WaitResults(size_t n, int ms = 15000) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return results_.size() >= n; });
    return results_;
  }
  std::vector<ReceiveCall> WaitReceives(size_t n, int ms = 15000) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return receives_.size() >= n; });
    return receives_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    results_.clear();
    receives_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<ResultCall> results_;
  std::vector<ReceiveCall> receives_;
};

}  // namespace corvane::gannet::test
