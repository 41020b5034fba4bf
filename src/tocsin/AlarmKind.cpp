/*
 * Classifies an alarm by phrases in its text and derives from the kind its label and colour tone.
 * KindOfAlarm comes first; its result feeds the other two, which fall back to a neutral value for
 * kOther. The log line and the window placement are independent of the kind.
 */
#include "tocsin/AlarmKind.h"

#include <algorithm>

namespace corvane::tocsin {

AlarmKind KindOfAlarm(std::string_view text) {
  auto has = [text](std::string_view part) { return text.find(part) != std::string_view::npos; };
  if (has("网络恢复连通")) return AlarmKind::kRecovered;
  // The prefix matters only for an outage: a text starting with "TCP连接" that reports packet loss
  // is still kLossy.
  if (has("网络中断")) return text.starts_with("TCP连接") ? AlarmKind::kTcpTimeout : AlarmKind::kDown;
  if (has("网络丢包较大")) return AlarmKind::kLossy;
  if (has("网络较慢")) return AlarmKind::kSlow;
  return AlarmKind::kOther;
}

const char* AlarmKindText(AlarmKind kind) {
  switch (kind) {
    case AlarmKind::kDown:
      return "中断";
    case AlarmKind::kTcpTimeout:
      return "TCP超时";
    case AlarmKind::kLossy:
      return "丢包";
    case AlarmKind::kSlow:
      return "较慢";
    case AlarmKind::kRecovered:
      return "恢复";
    case AlarmKind::kOther:
      break;
  }
  return "其他";
}

AlarmTone ToneOfAlarm(AlarmKind kind) {
  switch (kind) {
    case AlarmKind::kDown:
    case AlarmKind::kTcpTimeout:
      return AlarmTone::kRed;
    case AlarmKind::kLossy:
    case AlarmKind::kSlow:
      return AlarmTone::kAmber;
    case AlarmKind::kRecovered:
      return AlarmTone::kGreen;
    case AlarmKind::kOther:
      break;
  }
  return AlarmTone::kPlain;
}

std::string AcknowledgedLogLine(const AlarmRequest& request, const std::string& now) {
  return "已确认 " + now + ": " + AlarmLogLine(request);
}

ScreenRect AlarmWindowRect(ScreenRect want, ScreenRect screen) {
  ScreenRect r;
  // The inner max keeps the upper bound at 1 or more, as std::clamp requires low <= high even for
  // an empty screen.
  r.width = std::clamp(want.width, 1, std::max(1, screen.width));
  r.height = std::clamp(want.height, 1, std::max(1, screen.height));
  // On a screen at x 1920, 1280 wide, a 900 wide window gets 1920 + 380 / 2 = 2110.
  r.x = screen.x + (screen.width - r.width) / 2;
  r.y = screen.y + (screen.height - r.height) / 2;
  return r;
}

}  // namespace corvane::tocsin
