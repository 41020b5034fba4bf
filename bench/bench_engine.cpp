// Engine figures: the overhead of a network check of 200 and 10,000
// loopback addresses (PingTimeSpan 0) beyond the echo round trips; the cost
// of one echo against the system's ping; the memory of a check over 10,000
// nodes; the CPU the engine uses between runs; the concurrent check's
// throughput against fping over the same loopback addresses, and 100
// unanswered addresses (198.51.100.0/24 behind a veth pair in a network
// namespace of the benchmark's own) against one. Loopback and the
// benchmark's own namespace only.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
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
#include <vector>

#include "engine/CheckAlarm.h"
#include "engine/IcmpPinger.h"
#include "engine/MonitoredMap.h"
#include "foundation/AppSettings.h"

// POSIX leaves it to the program to declare environ. PingWallSeconds and RunQuietly hand it to
// posix_spawnp, so the child runs with this process's environment.
extern char** environ;

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A sum of durations, not a span: TimedProbes adds the time of each echo here, possibly from the
// engine's threads, hence the atomic. The benchmark sets it to 0 before a run and reads it once
// RunCheck has returned.
std::atomic<int64_t> g_echoNs{0};
// 0 means that no echo has started in this run. Unless it is set back to 0 before a run, the
// figure of an earlier run stays.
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
  bool TellsBeforeWaiting() const override { return real_.TellsBeforeWaiting(); }

 private:
  SystemProbes real_;
};

// Answers every echo at once with 0 ms: the engine alone.
class InstantProbes : public Probes {
 public:
  int Echo(const std::string& host, int, std::string& from, int& rtt) override {
    // Naming the host itself as the sender makes the answer look like one from the target and not
    // from a router on the way. The name is not looked up, which lets BM_Memory10000Nodes use
    // .invalid hosts.
    from = host;
    rtt = 0;
    return 0;
  }
  int Probe(const std::string&, int) override { return 0; }
};

// A temporary folder for one benchmark's settings. The benchmarks declare it before the settings
// and the document, so it is destroyed after them and the files go last.
struct Folder {
  std::string path;
  Folder() {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/cvn-bench-XXXXXX";
    path = std::string(mkdtemp(tmpl)) + "/";
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

// Resident memory in KB: the second field of statm, in pages, times the page size in KB. With
// 4096-byte pages the factor is 4, so 1,000 pages give 4,000. Returns 0 if the file cannot be
// read.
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
    // A time-out is not an error; the loop just waits again, so a check may last longer than a
    // second.
    if (!queue.Wait(1000)) continue;
    for (auto& m : queue.TakeAll()) {
      // An attempt message without a node marks the end of the check. The flag is tested only
      // after the whole batch, so this message and those taken with it still reach HandleResult,
      // and the next run starts with no leftovers from the batch.
      if (m.code == kCodeAttempt && !m.node) ended = true;
      engine.HandleResult(m);
    }
  }
}

void BM_NetworkCheck200Loopback(benchmark::State& state) {
  Folder folder;
  AppSettings settings(folder.path);
  // A gap between echoes would be waiting outside Echo and would be counted as overhead.
  settings.PingTimeSpan = 0;
  if (!IcmpPinger(ProbeOptions{}).IsReady()) {
    state.SkipWithError("no ICMP socket");
    return;
  }
  // Declared before the document, so the queue the engine holds as its sink is destroyed after the
  // engine's document.
  MessageQueue queue;
  // The factory is how the timing gets in: the probes made through it are TimedProbes, which wrap
  // the real ones and add to g_echoNs.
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
    // Set before the check starts, because Echo subtracts it to find how long the first echo took
    // to begin.
    auto start = g_runStart = Clock::now();
    RunCheck(engine, queue);
    wall += Seconds(Clock::now() - start);
    echo += static_cast<double>(g_echoNs.load()) / 1e9;
  }
  // The share of the wall time not spent inside an echo: 0.5 s of wall time with 0.4 s of echoes
  // gives 20 %.
  state.counters["overhead_%"] = 100.0 * (wall - echo) / wall;
  state.counters["echo_s"] = echo / static_cast<double>(state.iterations());
  state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
  // Unlike the averages above, this is the figure of the last iteration, since the value is reset
  // at the start of each one.
  state.counters["first_echo_us"] = static_cast<double>(g_firstEchoNs.load()) / 1e3;
  engine.StopEngine();
}
BENCHMARK(BM_NetworkCheck200Loopback)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Wall seconds for 1,000 echoes by the system's ping with no interval asked for, or -1 if it
// cannot be started or exits with an error. The clock starts before the spawn and stops after the
// wait, so starting and ending the process is included.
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
      // Any failed echo ends the benchmark, because a time-out among the 1,000 would swamp the
      // average.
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
  // The echoes on each side: 3 iterations make 3,000, so 0.06 s in total would be 20 us per echo.
  const double n = static_cast<double>(state.iterations()) * 1000;
  state.counters["ours_us_per_echo"] = ours / n * 1e6;
  state.counters["ping_us_per_echo"] = theirs / n * 1e6;
  // A ratio of times, so below 1 means that our echo takes less time than ping's.
  state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_EchoAgainstPing)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

std::string LoopbackAddress(int i) {
  return "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(2 + i % 250);
}

void BM_NetworkCheckLoopback(benchmark::State& state) {
  Folder folder;
  AppSettings settings(folder.path);
  settings.PingTimeSpan = 0;
  if (!IcmpPinger(ProbeOptions{}).IsReady()) {
    state.SkipWithError("no ICMP socket");
    return;
  }
  MessageQueue queue;
  MonitoredMap document(settings, [](const ProbeOptions& o) { return std::make_unique<TimedProbes>(o); });
  MonitorEngine& engine = document.Engine();
  engine.SetSink(&queue);
  engine.StartEngine();
  for (int i = 0; i < state.range(0); ++i)
    document.Map().AddNode(LoopbackAddress(i), 100, 100, 0, "n", false, false);
  double wall = 0, echo = 0;
  for (auto _ : state) {
    // g_firstEchoNs is left alone here because this benchmark does not report it.
    g_echoNs = 0;
    auto start = g_runStart = Clock::now();
    RunCheck(engine, queue);
    wall += Seconds(Clock::now() - start);
    echo += static_cast<double>(g_echoNs.load()) / 1e9;
  }
  state.counters["overhead_%"] = 100.0 * (wall - echo) / wall;
  state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
  engine.StopEngine();
}
BENCHMARK(BM_NetworkCheckLoopback)
    ->Arg(200)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Runs a program (found on PATH) with its output dropped; wall seconds, -1
// when it could not run or failed.
double RunQuietly(std::vector<std::string> args) {
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which is this function's own copy and lives until
  // the spawn. The loop must go by reference: a copied string would be gone before its pointer was
  // used.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  auto start = Clock::now();
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // Exit status 1 still counts as a run, because fping uses it when some addresses did not answer.
  // Higher values and death by a signal give -1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  return Seconds(Clock::now() - start);
}

// 1,000 loopback addresses x 3 echoes at 64 in flight, then fping with the
// same addresses and echoes.
void BM_ConcurrentCheckAgainstFping(benchmark::State& state) {
  Folder folder;
  AppSettings settings(folder.path);
  settings.PingTimeSpan = 0;
  // The three counts are equal so that an address gets the 3 echoes that fping sends with -c 3 and
  // that the rates below are worked out from.
  settings.PingPackets = settings.PingOkPackets = settings.NetOutTimes = 3;
  settings.CheckConcurrency = static_cast<int>(state.range(0));
  if (!IcmpPinger(ProbeOptions{}).IsReady()) {
    state.SkipWithError("no ICMP socket");
    return;
  }
  MessageQueue queue;
  // No probe factory is given, so TimedProbes and its clock calls stay out of the throughput
  // figure.
  MonitoredMap document(settings);
  MonitorEngine& engine = document.Engine();
  engine.SetSink(&queue);
  engine.StartEngine();
  constexpr int kAddresses = 1000;
  std::vector<std::string> fping = {"fping", "-c", "3", "-i", "0", "-p", "1", "-q"};
  for (int i = 0; i < kAddresses; ++i) {
    document.Map().AddNode(LoopbackAddress(i), 100, 100, 0, "n", false, false);
    fping.push_back(LoopbackAddress(i));
  }
  double ours = 0, theirs = 0;
  int good = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    RunCheck(engine, queue);
    ours += Seconds(Clock::now() - start);
    // Started afresh in each iteration, so the counter shows the last run: 1000 when all the
    // loopback addresses answered. The local node is left out of the count.
    good = 0;
    for (size_t n = 0; n < document.Map().NodeCount(); ++n)
      if (document.Map().NodeAt(n)->nType != kNodeTypeLocal &&
          document.Map().NodeAt(n)->addr[0].nState == kStateGood)
        ++good;
    const double f = RunQuietly(fping);
    if (f < 0) {
      state.SkipWithError("fping not available");
      return;
    }
    theirs += f;
  }
  // 3 echoes x 1,000 addresses x 3 iterations = 9,000; done in 0.5 s, that is 18,000 per second.
  const double echoes = 3.0 * kAddresses * static_cast<double>(state.iterations());
  state.counters["ours_echoes_per_s"] = echoes / ours;
  state.counters["fping_echoes_per_s"] = echoes / theirs;
  // Both sides send the same number of echoes, so fping's time over ours equals our rate over
  // fping's. Above 1 means the engine is faster.
  state.counters["ratio_ours_to_fping"] = theirs / ours;
  state.counters["good_addresses"] = good;
  engine.StopEngine();
}
BENCHMARK(BM_ConcurrentCheckAgainstFping)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// 100 addresses nobody answers, with the default settings (5 echoes, 1 s
// time-out, 300 ms gap: 6.2 s one by one), at 100 in flight, against one.
void BM_UnansweredAddresses(benchmark::State& state) {
  // Carries a failure out of the worker thread. It is read after join, so the two threads do not
  // touch it at the same time.
  std::string error;
  double one = 0, hundred = 0;
  // Builds a new document and engine for one timed check and returns its wall seconds. Called from
  // the thread below, so the engine is created and started inside the new namespace.
  auto check = [&](int addresses, int concurrency) {
    Folder folder;
    AppSettings settings(folder.path);
    settings.CheckConcurrency = concurrency;
    MessageQueue queue;
    MonitoredMap document(settings);
    document.Engine().SetSink(&queue);
    document.Engine().StartEngine();
    for (int i = 0; i < addresses; ++i)
      document.Map().AddNode("198.51.100." + std::to_string(10 + i), 100, 100, 0, "n", false, false);
    auto start = Clock::now();
    RunCheck(document.Engine(), queue);
    const double took = Seconds(Clock::now() - start);
    for (size_t n = 0; n < document.Map().NodeCount(); ++n) {
      NodePtr node = document.Map().NodeAt(n);
      // An address that answers would end its wait early and make the time meaningless, so any
      // state but down fails the benchmark.
      if (node->nType != kNodeTypeLocal && node->addr[0].nState != kStateDown) error = "an address answered";
    }
    document.Engine().StopEngine();
    return took;
  };
  for (auto _ : state) {
    // unshare moves just the calling thread into the new namespace. A thread of its own keeps the
    // main thread in the old one, while the commands spawned and the threads started from here
    // inherit the new one. No teardown is needed, since the kernel drops the namespace when
    // nothing uses it any more.
    std::thread inside([&] {
      // A namespace of our own: 198.51.100.0/24 behind a gateway whose
      // link address is fixed, on a veth pair whose far end takes nothing:
      // echoes go out and nobody answers (not even with an unreachable).
      if (unshare(CLONE_NEWNET) != 0) {
        error = "cannot make a network namespace (needs root)";
        return;
      }
      // The order matters: the route is accepted only when its gateway can be reached directly, so
      // v0 needs its address and must be up first. The fixed neighbour entry avoids an address
      // lookup that nobody would answer and that would end in an unreachable error.
      const std::vector<std::vector<std::string>> setup = {
          {"ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"},
          {"ip", "addr", "add", "192.0.2.1/24", "dev", "v0"},
          {"ip", "link", "set", "v0", "up"},
          {"ip", "link", "set", "v1", "up"},
          {"ip", "neigh", "add", "192.0.2.2", "lladdr", "02:00:00:00:00:02", "dev", "v0", "nud", "permanent"},
          {"ip", "route", "add", "198.51.100.0/24", "via", "192.0.2.2"},
      };
      for (const auto& command : setup)
        if (RunQuietly(command) < 0) {
          error = "ip (iproute2) cannot set up the namespace";
          return;
        }
      // One address takes 5 x 1 s + 4 x 0.3 s = 6.2 s. A hundred in turn would take about 620 s,
      // so the ratio lies near 1 if they really wait together and near 100 if they do not.
      one = check(1, 1);
      hundred = check(100, 100);
    });
    inside.join();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["one_address_s"] = one;
  state.counters["hundred_at_100_s"] = hundred;
  state.counters["ratio"] = hundred / one;
}
BENCHMARK(BM_UnansweredAddresses)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
  // Read after the engine has started and before any node is added, so the difference to withMap
  // is the cost of the nodes.
  const long before = RssKb();
  for (int i = 0; i < 10000; ++i)
    map.AddNode("host-" + std::to_string(i) + ".invalid", 100, 100, 0, "n", false,
                false);  // never resolved
  const long withMap = RssKb();
  // Starting from withMap keeps engine_MB from going below 0 when no later reading is higher.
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
  // User and system time together, in microseconds. The two readings are about a second apart, so
  // their difference is already the figure per second; 100 would be 0.01 % of one core.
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
