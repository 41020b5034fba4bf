// An engine under test with its map (a MonitoredMap, as the programs hold
// it): its own program folder and settings, a message queue pumped on the
// test thread (as the UI thread would), scripted probes, and recorders for
// the canvas-free side effects (alarms, rows, hooks).
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "engine/MonitoredMap.h"
#include "engine/MonitorEngine.h"
#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/ResultRecorder.h"

namespace corvane::test {

// Echo answers by destination: each echo takes the next response time of
// the list (the last one repeats); -1 is no answer, -2 is status 1 (general
// failure, 1 ms). Route answers by TTL for trace tests. TCP times by
// "host:port". Thread-safe.
class FakeNet {
 public:
  struct Hop {
    int status;
    std::string from;
    int rtt;
  };
  void SetEcho(const std::string& host, std::vector<int> rtts) {
    std::lock_guard lock(mutex_);
    echo_[host] = std::move(rtts);
    next_[host] = 0;
  }
  void SetRoute(const std::string& host, std::vector<Hop> hops) {
    std::lock_guard lock(mutex_);
    route_[host] = std::move(hops);
  }
  void SetTcp(const std::string& hostPort, int ms) {
    std::lock_guard lock(mutex_);
    tcp_[hostPort] = ms;
  }
  // Each TCP probe takes this long (the engine's messages meanwhile are handled).
  void SetTcpDelay(int ms) { tcpDelayMs_ = ms; }
  int Echoes(const std::string& host) {
    std::lock_guard lock(mutex_);
    return count_[host];
  }
  std::vector<std::string> TcpCalls() {
    std::lock_guard lock(mutex_);
    return tcpCalls_;
  }
  std::vector<int> Ttls() {
    std::lock_guard lock(mutex_);
    return ttls_;
  }

  ProbesFactory Factory() {
    return [this](const ProbeOptions&) { return std::make_unique<Fake>(*this); };
  }

 private:
  class Fake : public Probes {
   public:
    explicit Fake(FakeNet& net) : net_(net) {}
    int Echo(const std::string& host, int ttl, std::string& from, int& rtt) override {
      return net_.DoEcho(host, ttl, from, rtt);
    }
    int Probe(const std::string& host, int port) override { return net_.DoTcp(host, port); }

   private:
    FakeNet& net_;
  };

  int DoEcho(const std::string& host, int ttl, std::string& from, int& rtt) {
    std::lock_guard lock(mutex_);
    ++count_[host];
    ttls_.push_back(ttl);
    from.clear();
    rtt = -1;
    if (auto r = route_.find(host); r != route_.end()) {
      if (ttl >= 1 && static_cast<size_t>(ttl) <= r->second.size()) {
        const Hop& h = r->second[static_cast<size_t>(ttl) - 1];
        if (h.status == 0 || h.status == 11013) {
          from = h.from;
          rtt = h.rtt;
        }
        return h.status;
      }
      return -1;
    }
    auto e = echo_.find(host);
    if (e == echo_.end() || e->second.empty()) return -1;
    size_t& i = next_[host];
    int v = e->second[std::min(i, e->second.size() - 1)];
    ++i;
    if (v == -2) {
      rtt = 1;
      return 1;
    }
    if (v < 0) return -1;
    from = host;
    rtt = v;
    return 0;
  }
  int DoTcp(const std::string& host, int port) {
    if (tcpDelayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(tcpDelayMs_.load()));
    std::lock_guard lock(mutex_);
    std::string key = host + ":" + std::to_string(port);
    tcpCalls_.push_back(key);
    auto t = tcp_.find(key);
    return t == tcp_.end() ? -1 : t->second;
  }

  std::mutex mutex_;
  std::map<std::string, std::vector<int>> echo_;
  std::map<std::string, size_t> next_;
  std::map<std::string, int> count_;
  std::map<std::string, std::vector<Hop>> route_;
  std::map<std::string, int> tcp_;
  std::vector<std::string> tcpCalls_;
  std::vector<int> ttls_;
  std::atomic<int> tcpDelayMs_{0};
};

class RecordingAlarm : public AlarmModule {
 public:
  void Alarm(const AlarmCall& call) override { calls.push_back(call); }
  std::vector<AlarmCall> calls;
};

class RecordingRecorder : public ResultRecorder {
 public:
  bool RecordPing(const PingRow& row) override {
    rows.push_back(row);
    return true;
  }
  bool RecordSnmp(const SnmpRow&) override { return true; }
  std::vector<PingRow> rows;
};

struct EngineHarness {
  explicit EngineHarness(ProbesFactory probes = nullptr) {
    settings = std::make_unique<AppSettings>(folder.path());
    SetUiThread(std::this_thread::get_id());  // as a program's main() does
    // Quick defaults for tests: no pause between echoes, no check lines.
    settings->PingTimeSpan = 0;
    settings->IsShowPingLine = 0;
    document = std::make_unique<MonitoredMap>(*settings, probes ? probes : net.Factory());
    map = &document->Map();
    engine = &document->Engine();
    engine->SetSink(&queue);
    engine->SetAlarmModule(&alarm);
    engine->SetRecorder(&recorder);
    engine->SetHooks(EngineHooks{[this](RunKind k) { runEnds.push_back(k); },
                                 [this](int ms) { overlayTimers.push_back(ms); }});
  }
  ~EngineHarness() {
    document.reset();
    settings.reset();
  }

  // Handles messages on this thread until `done` holds (checked after each
  // message) or `timeoutMs` passed; false on timeout.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (!queue.Wait(50)) continue;
      for (auto& m : queue.TakeAll()) {
        codes.push_back(m.code);
        messages.push_back({m.code, m.node ? m.node->nId : -1, m.rtt});
        if (m.code >= kCodeSlotDone && m.code < kCodeSlotDone + 8) {
          prevStates.push_back(m.node->addr[m.code - kCodeSlotDone].nPrevState);
        }
        engine->HandleResult(m);
        if (m.code == kCodeAttempt && !m.node) ++checkEnds;
        if (m.code == kCodeTraceEnded) ++traceEnds;
      }
    }
    return true;
  }
  bool RunCheck(int timeoutMs = 10000) {
    int before = checkEnds;
    engine->StartNetworkCheck();
    return PumpUntil([&] { return checkEnds > before && engine->runFlags.checkBusy == 0; }, timeoutMs);
  }
  // A route scan until the route-busy flag falls and the last trace ended.
  bool RunScan() {
    engine->StartRouteScan();
    return PumpUntil([&] { return engine->runFlags.routeBusy == 0 && queue_empty(); });
  }
  bool queue_empty() {
    // one more short pump picks up what the thread posted last
    return !queue.Wait(100);
  }
  NodePtr Add(const std::string& addresses, const std::string& name = "n", int x = 200, int y = 100) {
    return map->AddNode(addresses, x, y, 0, name, false, false);
  }

  TempFolder folder;
  std::unique_ptr<AppSettings> settings;
  FakeNet net;
  MessageQueue queue;
  RecordingAlarm alarm;
  RecordingRecorder recorder;
  std::unique_ptr<MonitoredMap> document;
  CNetMap* map = nullptr;           // the document's
  MonitorEngine* engine = nullptr;  // the document's
  std::vector<int> codes;
  struct Message {
    int code;
    int node;  // nId, -1 for none
    int rtt;
  };
  std::vector<Message> messages;  // as handled
  std::vector<int> prevStates;
  std::vector<RunKind> runEnds;
  std::vector<int> overlayTimers;
  int checkEnds = 0;
  int traceEnds = 0;
};

}  // namespace corvane::test
