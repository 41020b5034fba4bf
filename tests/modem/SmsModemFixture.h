// The modem object over the pseudo-terminal modem: callbacks recorded, a
// log folder of its own, short time limits.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/GbkCodec.h"
#include "ModemSimulator.h"
#include "ModemTestSupport.h"
#include "modem/SmsModem.h"

namespace corvane::gannet::test {

// The callbacks are plain functions with no object to carry, so they reach the recorder through
// this one instance. It is shared by all tests in the process and outlives each test's modem.
inline CallbackLog& Calls() {
  static CallbackLog log;
  return log;
}
inline void OnResult(int id, int result, unsigned long user) { Calls().Result({id, result, user}); }
inline void OnReceive(int index, std::string sender, std::string time, std::string content, unsigned long user) {
  Calls().Receive({index, sender, time, content, user});
}

inline std::string Gbk(const std::string& utf8) { return Utf8ToGbk(utf8); }
inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class SmsModemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Results of the previous test would otherwise count towards this one's waits.
    Calls().Clear();
    folder_ = MakeTempFolder();
    ModemLogConfig config;
    config.recordSms = 1;
    config.logFolder = folder_;
    SetModemLogConfig(config);
  }
  // A modem object on `sim`, started.
  std::unique_ptr<SmsModem> Start(ModemSimulator& sim, int expect = 1) { return StartOn(sim.DevicePath(), expect); }
  // The order matters: prepare runs after construction and before IniSms, so hooks are in place
  // when the modem starts. A wrong start result is recorded as a failure, but the modem is still
  // returned. Tests declare the simulator before the modem, so that the modem is destroyed first.
  std::unique_ptr<SmsModem> StartOn(const std::string& device, int expect = 1, ModemTimings timings = FastTimings()) {
    settings_.COM = device;
    settings_.RATE = "115200";
    auto modem = std::make_unique<SmsModem>(settings_, timings);
    if (prepare) prepare(*modem);
    EXPECT_EQ(modem->IniSms(OnResult, OnReceive, 77), expect);
    return modem;
  }
  std::string Log() const { return ReadLog(folder_); }
  std::string folder_;
  ModemSettings settings_;
  // Left empty, it is skipped. Anything its hooks capture must outlive the modem.
  std::function<void(SmsModem&)> prepare;  // hooks to set before IniSms
};

}  // namespace corvane::gannet::test
