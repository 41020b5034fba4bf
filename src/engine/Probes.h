// Probes: the echo and TCP probe of one worker thread, behind an interface
// so that the engine can run against a scripted fake. Each worker thread
// makes its own set through a ProbesFactory and drops it when it ends.
//
// Besides the one-at-a-time calls, a set can have several probes in flight
// (the concurrent check): Start* sends, Collect waits for the ends. The
// default runs each started probe at once with the one-at-a-time call, so a
// fake answers the same way in both; SystemProbes multiplexes one ICMP
// socket and non-blocking connects in one poll.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/IcmpPinger.h"
#include "engine/ProbeOptions.h"
#include "engine/TcpConnects.h"
#include "engine/TcpProbe.h"

namespace corvane {

// A started probe that has ended: its round-trip or connection time in ms,
// -1 for none.
struct ProbeEnded {
  uint64_t tag = 0;
  int rtt = -1;
};

class Probes {
 public:
  virtual ~Probes() = default;
  // As IcmpPinger::Echo: status 0, 11013, 1 (general failure, an answer of
  // 1 ms) or -1.
  virtual int Echo(const std::string& host, int ttl, std::string& from, int& rtt) = 0;
  // As TcpProbe::Probe: connection time in ms or -1.
  virtual int Probe(const std::string& host, int port) = 0;
  // True when the set calls the options' beforeWait before every wait of
  // Echo and Collect; the engine then need not hand its messages over
  // before each echo.
  virtual bool TellsBeforeWaiting() const { return false; }

  // ---- several in flight: never mixed with the calls above on one set ----
  virtual void StartEcho(uint64_t tag, const std::string& host, int ttl);
  virtual void StartProbe(uint64_t tag, const std::string& host, int port);
  // Appends the started probes that have ended; when none has, waits up to
  // `ms` for one, or until the abort fd of the options is readable.
  virtual void Collect(int ms, std::vector<ProbeEnded>& out);

 private:
  std::vector<ProbeEnded> ended_;  // the default's: ended when started
};

using ProbesFactory = std::function<std::unique_ptr<Probes>(const ProbeOptions&)>;

// The real probes: an IcmpPinger and a TcpProbe, and for several in flight
// the pinger's socket and TcpConnects.
class SystemProbes : public Probes {
 public:
  explicit SystemProbes(const ProbeOptions& options)
      : options_(options), pinger_(options), tcp_(options), connects_(options) {}
  int Echo(const std::string& host, int ttl, std::string& from, int& rtt) override {
    return pinger_.Echo(host, ttl, from, rtt);
  }
  int Probe(const std::string& host, int port) override { return tcp_.Probe(host, port); }
  bool TellsBeforeWaiting() const override { return true; }
  void StartEcho(uint64_t tag, const std::string& host, int ttl) override;
  void StartProbe(uint64_t tag, const std::string& host, int port) override;
  void Collect(int ms, std::vector<ProbeEnded>& out) override;

 private:
  ProbeOptions options_;
  IcmpPinger pinger_;
  TcpProbe tcp_;
  TcpConnects connects_;
  std::vector<ProbeEnded> unsent_;  // echoes that could not be sent: ended at once
  std::vector<IcmpPinger::EchoEnded> echoes_;
  std::vector<TcpConnects::Ended> connections_;
  std::vector<pollfd> fds_;
};

inline ProbesFactory SystemProbesFactory() {
  return [](const ProbeOptions& options) { return std::make_unique<SystemProbes>(options); };
}

}  // namespace corvane
