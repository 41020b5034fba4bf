// Probes: the echo and TCP probe of one worker thread, behind an interface
// so that the engine can run against a scripted fake. Each worker thread
// makes its own set through a ProbesFactory and drops it when it ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/IcmpPinger.h"
#include "engine/ProbeOptions.h"
#include "engine/TcpProbe.h"

namespace corvane {

class Probes {
 public:
  virtual ~Probes() = default;
  // As IcmpPinger::Echo: status 0, 11013, 1 (general failure, an answer of
  // 1 ms) or -1.
  virtual int Echo(const std::string& host, int ttl, std::string& from, int& rtt) = 0;
  // As TcpProbe::Probe: connection time in ms or -1.
  virtual int Probe(const std::string& host, int port) = 0;
};

using ProbesFactory = std::function<std::unique_ptr<Probes>(const ProbeOptions&)>;

// The real probes: an IcmpPinger and a TcpProbe.
class SystemProbes : public Probes {
 public:
  explicit SystemProbes(const ProbeOptions& options) : pinger_(options), tcp_(options) {}
  int Echo(const std::string& host, int ttl, std::string& from, int& rtt) override {
    return pinger_.Echo(host, ttl, from, rtt);
  }
  int Probe(const std::string& host, int port) override { return tcp_.Probe(host, port); }

 private:
  IcmpPinger pinger_;
  TcpProbe tcp_;
};

inline ProbesFactory SystemProbesFactory() {
  return [](const ProbeOptions& options) { return std::make_unique<SystemProbes>(options); };
}

}  // namespace corvane
