// What an alarm is about, read from the text Meshboard composes for a check
// result ("…: 网络中断", "TCP连接: …: 网络中断", "网络丢包较大", "网络较慢",
// "网络恢复连通"), the colour its row gets, the acknowledgement line of the
// alarm log, and where the alarm window goes on a screen. Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "tocsin/AlarmRequest.h"

namespace corvane::tocsin {

enum class AlarmKind { kDown, kTcpTimeout, kLossy, kSlow, kRecovered, kOther };
enum class AlarmTone { kRed, kAmber, kGreen, kPlain };

AlarmKind KindOfAlarm(std::string_view text);
// The kind column: "中断", "TCP超时", "丢包", "较慢", "恢复", "其他".
const char* AlarmKindText(AlarmKind kind);
// Down and TCP timeout red, lossy and slow amber, recovered green.
AlarmTone ToneOfAlarm(AlarmKind kind);

// The "Alarm.log" line of an acknowledgement at `now`: "已确认 " + now + the
// alarm's own line (with its line end).
std::string AcknowledgedLogLine(const AlarmRequest& request, const std::string& now);

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};
// The window's frame: `want` (its wished width and height) cut to the
// screen's available area and centred on it, so that it lies wholly on it.
ScreenRect AlarmWindowRect(ScreenRect want, ScreenRect screen);

}  // namespace corvane::tocsin
