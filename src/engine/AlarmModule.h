// The alarm module as the engine calls it: the nine arguments of _Alarm@36.
// Tocsin implements it (converting the texts to GBK); tests record calls.
//
// Threads: check alarms are raised on the engine's owner thread; SNMP
// alarms come from the SNMP reply thread, so implementations take calls
// from any thread.
#pragma once

#include <optional>
#include <string>

namespace corvane {

struct AlarmCall {
  std::string text;                          // 1: the alarm text (UTF-8)
  std::string soundFile;                     // 2: relative to the program folder, or absolute
  std::string title;                         // 3: "Ping告警", "Snmp告警", "播放"
  int reserved = 0;                          // 4: always 0
  std::optional<std::string> mapName;        // 5
  std::optional<std::string> smsAddresses;   // 6: szAlarmAddr
  std::optional<std::string> mailAddresses;  // 7: szAlarmAddr again
  int channels = 0;                          // 8: AlertType bits
  int playTimes = 0;                         // 9: PlayTimes
};

class AlarmModule {
 public:
  virtual ~AlarmModule() = default;
  virtual void Alarm(const AlarmCall& call) = 0;  // no result is examined
};

}  // namespace corvane
