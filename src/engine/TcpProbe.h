// TcpProbe: one TCP connection attempt with a time limit. No state of its
// own; used by the worker thread that created it.
#pragma once

#include <string>

#include "engine/ProbeOptions.h"

namespace corvane {

class TcpProbe {
 public:
  explicit TcpProbe(ProbeOptions options) : options_(options) {}
  // Milliseconds from the start (name resolution included) until the
  // connection to `host`:`port` completed, or -1: not resolved, refused, or
  // not completed within TcpConnectTimeout seconds.
  int Probe(const std::string& host, int port);

 private:
  ProbeOptions options_;
};

}  // namespace corvane
