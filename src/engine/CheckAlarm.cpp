/*
 * Maps the state of a finished check, and for a good state also the previous one, to an alarm
 * text, a sound and a switch. Nothing is raised or stored here, and the texts carry the time
 * passed in with the facts.
 */
#include "engine/CheckAlarm.h"

#include <cstdio>

#include "foundation/TextUtil.h"

namespace corvane {

std::string AlarmTimeText(std::time_t time) { return LocalTimeText(time, kRecordTimeFormat); }

std::optional<CheckAlarmKind> CheckAlarmFor(const CheckAlarmFacts& f, const AppSettings& s) {
  const std::string when = AlarmTimeText(f.now);
  const char* t = when.c_str();
  const char* a = f.address.c_str();
  const char* n = f.nodeName.c_str();
  // snprintf cuts a longer text to fit and still terminates it, so a very long node name shortens
  // the alarm.
  char text[1024];
  CheckAlarmKind kind;
  switch (f.state) {
    case kStateDown:
      std::snprintf(text, sizeof text, "Ping: %s | %s (%s): 网络中断", t, a, n);
      // A kind that is switched off is still returned, with enabled false, so the caller has to
      // test the flag.
      kind = {text, s.MidFileForNetOut, s.IsAlertPingNetOut != 0};
      break;
    case kStateLossy:
      std::snprintf(text, sizeof text, "Ping: %s | %s (%s): 网络丢包较大 丢包率 %d %c", t, a, n, f.lossRate,
                    '%');
      kind = {text, s.MidFileForLostRate, s.IsAlertPingLost != 0};
      break;
    case kStateSlow:
      std::snprintf(text, sizeof text, "Ping: %s | %s (%s): 网络较慢 平均RTT: %d ms", t, a, n, f.avgRtt);
      kind = {text, s.MidFileForRtt, s.IsAlertPingSlow != 0};
      break;
    // Good is an alarm only as a recovery from down or TCP down; going from slow or lossy to good
    // returns nothing.
    case kStateGood:
      if (f.prevState == kStateDown)
        std::snprintf(text, sizeof text, "Ping: %s | %s (%s): 网络恢复连通", t, a, n);
      else if (f.prevState == kStateTcpDown)
        std::snprintf(text, sizeof text, "TCP连接: %s  | %s:%d (%s): 网络恢复连通", t, a, f.tcpPort, n);
      else
        return std::nullopt;
      kind = {text, s.MidFileForNetRecover, s.IsAlertPingRecover != 0};
      break;
    case kStateTcpDown:
      std::snprintf(text, sizeof text, "TCP连接: %s | %s:%d (%s): 网络中断", t, a, f.tcpPort, n);
      kind = {text, s.MidFileForNetOut, s.IsAlertPingNetOut != 0};
      break;
    default:
      return std::nullopt;
  }
  return kind;
}

}  // namespace corvane
