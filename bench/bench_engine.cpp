// Engine figures: the overhead of a network check of 200 loopback addresses
// (PingTimeSpan 0) beyond the echo round trips; the cost of one echo against
// the system's ping; the memory of a check over 10,000 nodes; and the CPU
// the engine uses between runs. Loopback only.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "foundation/AppSettings.h"
#include "engine/IcmpPinger.h"
#include "engine/MonitoredMap.h"

extern char** environ;

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::atomic<int64_t> g_echoNs{0};
std::atomic<int64_t> g_firstEchoNs{0};
Clock::time_point g_runStart;

// The real probes, with the time spent inside each echo added up.
class TimedProbes : public Probes {
 public:
  explicit TimedProbes(const ProbeOptions& o) : real_(o) {}
  int Echo(const std::string& host, int ttl, std::string& from, int& rtt) override {
    auto start = Clock::now();
    if (g_firstEchoNs == 0)
      g_firstEchoNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start - g_runStart).count();
    int status = real_.Echo(host, ttl, from, rtt);
    g_echoNs += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    return status;
  }
  int Probe(const std::string& host, int port) override { return real_.Probe(host, port); }

 private:
  SystemProbes real_;
};

// Answers every echo at once with 0 ms: the engine alone.
class InstantProbes : public Probes {
 public:
  int Echo(const std::string& host, int, std::string& from, int& rtt) override {
    from = host;
    rtt = 0;
    return 0;
  }
  int Probe(const std::string&, int) override { return 0; }
};

struct Folder {
  std::string path;
  Folder() {
    char tmpl[] = "/tmp/cvn-bench-XXXXXX";
    path = std::string(mkdtemp(tmpl)) + "/";
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

long RssKb() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One network check, its messages handled on this thread.
void RunCheck(MonitorEngine& engine, MessageQueue& queue) {
  engine.StartNetworkCheck();
  bool ended = false;
  while (!ended) {
    if (!queue.Wait(1000)) continue;
    for (auto& m : queue.TakeAll()) {
      if (m.code == kCodeAttempt && !m.node) ended = true;
      engine.HandleResult(m);
    }
  }
}

void BM_NetworkCheck200Loopback(benchmark::State& state) {
  Folder folder;
  AppSettings settings(folder.path);
  settings.PingTimeSpan = 0;
  if (!IcmpPinger(ProbeOptions{}).IsReady()) {
    state.SkipWithError("no ICMP socket");
    return;
  }
  MessageQueue queue;
  MonitoredMap document(settings, [](const ProbeOptions& o) { return std::make_unique<TimedProbes>(o); });
  CNetMap& map = document.Map();
  MonitorEngine& engine = document.Engine();
  engine.SetSink(&queue);
  engine.StartEngine();
  for (int i = 0; i < 200; ++i)
    map.AddNode("127.0." + std::to_string(1 + i / 250) + "." + std::to_string(2 + i % 250), 100, 100, 0, "n",
                false, false);
  double wall = 0, echo = 0;
  for (auto _ : state) {
    g_echoNs = 0;
    g_firstEchoNs = 0;
    auto start = g_runStart = Clock::now();
    RunCheck(engine, queue);
    wall += Seconds(Clock::now() - start);
    echo += static_cast<double>(g_echoNs.load()) / 1e9;
  }
  state.counters["overhead_%"] = 100.0 * (wall - echo) / wall;
  state.counters["echo_s"] = echo / static_cast<double>(state.iterations());
  state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
  state.counters["first_echo_us"] = static_cast<double>(g_firstEchoNs.load()) / 1e3;
  engine.StopEngine();
}
BENCHMARK(BM_NetworkCheck200Loopback)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

double PingWallSeconds() {
  const char* argv[] = {"ping", "-c", "1000", "-i", "0", "-q", "127.0.0.1", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  auto start = Clock::now();
  int rc = posix_spawnp(&pid, "ping", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Seconds(Clock::now() - start);
}

void BM_EchoAgainstPing(benchmark::State& state) {
  IcmpPinger pinger(ProbeOptions{});
  if (!pinger.IsReady()) {
    state.SkipWithError("no ICMP socket");
    return;
  }
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < 1000; ++i) {
      std::string from;
      int rtt;
      int status = pinger.Echo("127.0.0.1", 64, from, rtt);
      if (status != 0) {
        std::fprintf(stderr, "echo %d failed: status %d\n", i, status);
        state.SkipWithError("echo failed");
        return;
      }
    }
    ours += Seconds(Clock::now() - start);
    double ping = PingWallSeconds();
    if (ping < 0) {
      state.SkipWithError("ping (iputils-ping) not available");
      return;
    }
    theirs += ping;
  }
  const double n = static_cast<double>(state.iterations()) * 1000;
  state.counters["ours_us_per_echo"] = ours / n * 1e6;
  state.counters["ping_us_per_echo"] = theirs / n * 1e6;
  state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_EchoAgainstPing)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Memory10000Nodes(benchmark::State& state) {
  Folder folder;
  AppSettings settings(folder.path);
  settings.PingTimeSpan = 0;
  MessageQueue queue;
  MonitoredMap document(settings, [](const ProbeOptions&) { return std::make_unique<InstantProbes>(); });
  CNetMap& map = document.Map();
  MonitorEngine& engine = document.Engine();
  engine.SetSink(&queue);
  engine.StartEngine();
  const long before = RssKb();
  for (int i = 0; i < 10000; ++i)
    map.AddNode("host-" + std::to_string(i) + ".invalid", 100, 100, 0, "n", false,
                false);  // never resolved
  const long withMap = RssKb();
  long peak = withMap;
  for (auto _ : state) {
    RunCheck(engine, queue);
    peak = std::max(peak, RssKb());
  }
  state.counters["nodes"] = static_cast<double>(map.NodeCount());
  state.counters["map_MB"] = static_cast<double>(withMap - before) / 1024;
  state.counters["engine_MB"] = static_cast<double>(peak - withMap) / 1024;
  // Between runs no engine thread exists and nothing polls: CPU over 1 s.
  rusage a{}, b{};
  getrusage(RUSAGE_SELF, &a);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  getrusage(RUSAGE_SELF, &b);
  auto cpu = [](const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e6 +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
  };
  state.counters["idle_cpu_us_per_s"] = cpu(b) - cpu(a);
  engine.StopEngine();
}
BENCHMARK(BM_Memory10000Nodes)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
