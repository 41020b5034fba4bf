// The settings a probe reads: filled from AppSettings by the engine (or by
// a test), so that probes can be used without the settings object.
#pragma once

#include <functional>

namespace corvane {

struct ProbeOptions {
  int pingBytes = 32;          // PingBytes, at most 65500
  int pingTimeOutMs = 1000;    // PingTimeOut
  int tcpConnectTimeoutS = 2;  // TcpConnectTimeout
  // Readable when the probe should give up its wait at once (the engine's
  // stop event); -1 for none.
  int abortFd = -1;
  // Called on the probing thread right before a probe waits for an answer
  // that is not there yet (or looks a name up): the network check hands
  // the messages it has kept to its observer then. Empty: nothing called.
  std::function<void()> beforeWait;
};

}  // namespace corvane
