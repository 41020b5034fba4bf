// SNMP against the loopback agent: net-snmp's own synchronous GET (the
// agent's reply time), one GET conversation of the session layer, and the
// engine's scan of 200 nodes with three monitors each. The scan should take
// at most twice the sum of its 200 reply times ("ratio"): nodes are asked one
// after the other over the scan's one transport, with no thread made per
// node (the scan's one session keeps one reply thread).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/MonitoredMap.h"
#include "engine/snmp/SnmpSession.h"
#include "foundation/AppSettings.h"
#include "foundation/Event.h"
#include "snmp/SnmpAgent.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

namespace corvane {
namespace {

test::SnmpAgent& Agent() {
  static test::SnmpAgent agent;
  return agent;
}

const char* const kOids[] = {test::kAgentUpTimeOid, test::kAgentCounterOid, test::kAgentStringOid};

// net-snmp's synchronous GET of the three objects on a session that stays
// open: the agent's reply time as net-snmp itself sees it.
class SynchGet {
 public:
  SynchGet() {
    SnmpStartup();
    netsnmp_session settings;
    snmp_sess_init(&settings);
    const std::string peer = "udp:127.0.0.1:" + std::to_string(Agent().Port());
    settings.peername = const_cast<char*>(peer.c_str());
    settings.version = SNMP_VERSION_1;
    static u_char community[] = "public";
    settings.community = community;
    settings.community_len = 6;
    session_ = snmp_sess_open(&settings);
  }
  ~SynchGet() {
    if (session_) snmp_sess_close(session_);
  }
  bool Get() {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    for (const char* text : kOids) {
      auto parts = ParseOidText(text);
      std::vector<oid> name(parts->begin(), parts->end());
      snmp_add_null_var(pdu, name.data(), name.size());
    }
    netsnmp_pdu* response = nullptr;
    const bool ok = session_ && snmp_sess_synch_response(session_, pdu, &response) == STAT_SUCCESS;
    if (response) snmp_free_pdu(response);
    return ok;
  }

 private:
  void* session_ = nullptr;
};

void BM_NetSnmpSynchGet(benchmark::State& state) {
  if (!Agent().Available()) {
    state.SkipWithError(Agent().Reason().c_str());
    return;
  }
  SynchGet get;
  for (auto _ : state)
    if (!get.Get()) state.SkipWithError("no answer");
}
BENCHMARK(BM_NetSnmpSynchGet)->Unit(benchmark::kMillisecond);

void BM_SessionGet(benchmark::State& state) {
  if (!Agent().Available()) {
    state.SkipWithError(Agent().Reason().c_str());
    return;
  }
  SnmpSession session(Agent().Port());
  Event replied(true);
  std::vector<SnmpBinding> got;
  for (auto _ : state) {
    replied.Reset();
    session.Open([&] { replied.Set(); });
    session.CreateVbl(kOids[0]);
    session.AddVb(kOids[1]);
    session.AddVb(kOids[2]);
    session.CreateRequest(kSnmpGet);
    session.Send("127.0.0.1", "public");
    if (!replied.Wait(5000) || !session.Receive(got, 3)) state.SkipWithError("no answer");
    session.Close();
  }
}
BENCHMARK(BM_SessionGet)->Unit(benchmark::kMillisecond);

void BM_ScanOf200Nodes(benchmark::State& state) {
  if (!Agent().Available()) {
    state.SkipWithError(Agent().Reason().c_str());
    return;
  }
  char tmpl[] = "/tmp/cvn-benchsnmp-XXXXXX";
  const std::string folder = std::string(mkdtemp(tmpl)) + "/";
  {
    AppSettings settings(folder);
    MonitoredMap document(settings);
    MonitorEngine& engine = document.Engine();
    MessageQueue queue;
    engine.SetSink(&queue);
    settings.SnmpPort = Agent().Port();
    engine.StartEngine();
    for (int i = 0; i < 200; ++i) {
      // Unique addresses for the map, then all pointed at the one agent.
      NodePtr n =
          document.Map().AddNode("127.0.1." + std::to_string(i + 1), 40 + i, 40, 0, "n", false, false);
      SetText(n->addr[0].szAddr, "127.0.0.1");
      n->bSnmpCheck = 1;
      SetText(n->szCommunity, "public");
      for (int m = 0; m < 3; ++m) SetText(n->snmpMon[m].szOid, kOids[m]);
    }
    // Each round: the agent's reply times for the scan's 200 GETs, summed
    // (synchronous GETs, one after the other, in the same run and under the
    // same load), then the scan itself; the ratio is the goal's figure.
    SynchGet get;
    double agentMs = 0, scanMs = 0;
    for (auto _ : state) {
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 200; ++i)
        if (!get.Get()) state.SkipWithError("no answer");
      const auto scanStart = std::chrono::steady_clock::now();
      engine.StartSnmpScan();
      bool ended = false;
      while (!ended) {
        queue.Wait(100);
        for (auto& m : queue.TakeAll()) ended = ended || (m.code == kCodeSnmp && !m.node);
      }
      const auto end = std::chrono::steady_clock::now();
      agentMs += std::chrono::duration<double, std::milli>(scanStart - start).count();
      const double scan = std::chrono::duration<double, std::milli>(end - scanStart).count();
      scanMs += scan;
      state.SetIterationTime(scan / 1000);
    }
    state.counters["agent_ms"] = agentMs / state.iterations();
    state.counters["ratio"] = scanMs / agentMs;
    state.counters["nodes"] = 200;
    engine.StopEngine();
    engine.SetSink(nullptr);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ScanOf200Nodes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
