// The probe options of the program's settings.
#pragma once

#include "foundation/AppSettings.h"
#include "engine/ProbeOptions.h"

namespace corvane {

inline ProbeOptions ProbeOptionsFrom(const AppSettings& s, int abortFd = -1) {
  ProbeOptions o;
  o.pingBytes = s.PingBytes;
  o.pingTimeOutMs = s.PingTimeOut;
  o.tcpConnectTimeoutS = s.TcpConnectTimeout;
  o.abortFd = abortFd;
  return o;
}

}  // namespace corvane
