// One alarm as the module keeps it: its own UTF-8 copies of the texts of an
// Alarm call, the time of the call, and the texts derived from it for the
// alarm log and for Kestrel. Plain data, copied between threads.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvane::tocsin {

enum AlarmChannel : int { kChannelSms = 1, kChannelMail = 2, kChannelLog = 4, kChannelWindow = 8 };

struct AlarmRequest {
  std::string time;  // "%Y-%m-%d %H:%M:%S", local time of the call
  std::string text;
  std::string soundFile;
  std::string title;
  std::string mapName;
  std::string smsAddresses;
  std::string mailAddresses;
  int channels = 0;
  int playTimes = 0;
  // Set when the user acknowledged this alarm in the window: the request
  // then only writes its "已确认" line to the alarm log.
  std::string acknowledgedAt;
};

// Builds the request from the GBK arguments of Alarm (null texts are empty).
AlarmRequest MakeAlarmRequest(const char* text, const char* soundFile, const char* title, const char* mapName,
                              const char* smsAddresses, const char* mailAddresses, int channels,
                              int playTimes);

// The line of "Alarm.log" (UTF-8, with the line end); control characters of
// the texts become blanks so that one alarm is always one line.
std::string AlarmLogLine(const AlarmRequest& request);

// "<addr>A</addr><msg>M</msg><title>T</title>" (UTF-8).
std::string NotifyText(const std::string& addresses, const std::string& message, const std::string& title);

// The OnSend calls for the SMS and mail bits: (UTF-8 text, type). One call
// with both bits when the two address lists are equal or one is empty,
// otherwise one call per list. No call without an SMS or mail bit.
std::vector<std::pair<std::string, int>> KestrelMessages(const AlarmRequest& request);

// How often the sound plays.
inline int PlayCount(int playTimes) { return playTimes < 1 ? 1 : playTimes; }

}  // namespace corvane::tocsin
