// The alarm decision for one completed address check: which alarm kind a
// change of state is, its text, sound key and switch. Pure functions.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "foundation/AppSettings.h"

namespace corvane {

// StateFlag values.
inline constexpr int kStateGood = 0;
inline constexpr int kStateDown = 1;
inline constexpr int kStateSlow = 4;
inline constexpr int kStateLossy = 8;
inline constexpr int kStateTcpDown = 16;

inline constexpr const char* kCheckAlarmTitle = "Ping告警";

struct CheckAlarmFacts {
  int state = 0;
  int prevState = 0;
  std::time_t now = 0;
  std::string address;   // the slot's address text
  std::string nodeName;  // szName
  int lossRate = 0;
  int avgRtt = 0;
  int tcpPort = 0;
};

struct CheckAlarmKind {
  std::string text;
  std::string soundFile;  // the value of the sound key
  bool enabled = false;   // the kind's switch key
};

// The kind for the new state after the previous one; none for state 0 after
// anything but 1 and 16, and for unknown states.
std::optional<CheckAlarmKind> CheckAlarmFor(const CheckAlarmFacts& facts, const AppSettings& settings);

// Local time as "%Y-%m-%d %H:%M:%S".
std::string AlarmTimeText(std::time_t time);

}  // namespace corvane
