// The settings a probe reads: filled from AppSettings by the engine (or by
// a test), so that probes can be used without the settings object.
#pragma once

namespace corvane {

struct ProbeOptions {
  int pingBytes = 32;          // PingBytes, at most 65500
  int pingTimeOutMs = 1000;    // PingTimeOut
  int tcpConnectTimeoutS = 2;  // TcpConnectTimeout
  // Readable when the probe should give up its wait at once (the engine's
  // stop event); -1 for none.
  int abortFd = -1;
};

}  // namespace corvane
