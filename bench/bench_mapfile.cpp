// Map file load and save of a 10,000-node map against a plain sequential
// read and write of the same bytes; find by address and hit test over
// 10,000 nodes. The load reports the peak heap it needed beside the file
// size (counter peak_heap_per_file_byte).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/AppSettings.h"
#include "map/NetMap.h"

// Heap accounting for the peak-memory figure of the load.
namespace {
std::atomic<long long> g_heapNow{0};
std::atomic<long long> g_heapPeak{0};
// Only while the peak is measured: the accounting is no part of the times.
std::atomic<bool> g_counting{false};
void* Counted(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (!g_counting.load(std::memory_order_relaxed)) return p;
  const long long now = g_heapNow += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_heapPeak.load();
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void Uncounted(void* p) {
  if (!p) return;
  if (g_counting.load(std::memory_order_relaxed)) g_heapNow -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

// These replace the operators for the whole program. Each new takes its memory from malloc and
// each delete gives it back with free, so the forms must stay together. Memory that a library
// takes by calling malloc directly is not counted.
void* operator new(size_t n) { return Counted(n); }
void* operator new[](size_t n) { return Counted(n); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }

namespace corvane {
namespace {

constexpr int kNodes = 10000;

struct Fixture {
  Fixture() {
    folder = std::filesystem::temp_directory_path() / ("bench_mapfile." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    settings = std::make_unique<AppSettings>(folder.string());
    map = std::make_unique<CNetMap>(*settings);
    map->AddLocalNode("127.0.0.1", 100);
    // Starts at 1 because the local node is the first record, which makes kNodes records in all,
    // the number BM_LoadMap checks.
    for (int i = 1; i < kNodes; ++i) {
      HOSTINFO h = ZeroHostInfo();
      // A grid of 100 columns with a step of 40 and icons of 32, which leaves a gap of 8. The last
      // node, 9999, lies at (3960, 3960); BM_HitTest relies on this.
      const int x = (i % 100) * 40, y = (i / 100) * 40;
      h.rcIcon = {x, y, x + 32, y + 32};
      const std::string addr = "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
      SetText(h.addr[0].szAddr, addr);
      SetText(h.addr[1].szAddr, "127.2." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
      h.nAddrCount = 2;
      SetText(h.szName, "节点" + std::to_string(i));
      SetText(h.szDescription, "bench node with some description text");
      h.nType = kNodeTypeDefaultIcon;
      map->AppendRecord(h);
    }
    auto nodes = map->Nodes();
    map->SetPath(CNetMap::PathKind::kHistory, std::vector<NodePtr>(nodes.begin(), nodes.begin() + 1000));
    // Links separate pairs, 1-2, 3-4 and so on up to 1997-1998, which makes 999 links.
    for (int i = 1; i + 1 < 2000; i += 2) map->AddLink(nodes[i], nodes[i + 1]);
    mapFile = (folder / "big.mbd").string();
    if (!map->Save(mapFile)) std::abort();
    std::FILE* f = std::fopen(mapFile.c_str(), "rb");
    // The exact content of the saved map, kept in memory as the data for BM_PlainWrite and as the
    // size behind the throughput figures.
    bytes.resize(std::filesystem::file_size(mapFile));
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
  }
  ~Fixture() {
    // The map was built on the settings, so it goes first; the folder goes when both are gone.
    map.reset();
    settings.reset();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::unique_ptr<AppSettings> settings;
  std::unique_ptr<CNetMap> map;
  std::string mapFile;
  std::vector<char> bytes;
};

// Built on the first call and then shared. The benchmarks call it before their timed loop, so
// building the 10,000 nodes is not measured.
Fixture& F() {
  static Fixture fixture;
  return fixture;
}

// The heap a load needs at its peak, from one load counted on its own (all
// that is freed during it was allocated during it).
long long LoadPeakHeap(Fixture& f) {
  g_heapNow = 0;
  g_heapPeak = 0;
  g_counting = true;
  {
    CNetMap map(*f.settings);
    if (!map.Load(f.mapFile)) std::abort();
  }
  g_counting = false;
  return g_heapPeak.load();
}

// Loads and plain reads come in two pairs. Warm: the memory they fill was
// used before (a program that opens a map again; the buffer of the plain
// read is reused). Fresh: both fill memory that is new from the kernel and
// pay its first-touch page faults (a program that opens its first map; the
// plain read allocates its buffer). The heap is kept from shrinking (see
// main) so that the warm pair does not depend on when the allocator hands
// memory back.
void LoadMap(benchmark::State& state, bool fresh) {
  Fixture& f = F();
  const long long peak = LoadPeakHeap(f);
  for (auto _ : state) {
    auto map = std::make_unique<CNetMap>(*f.settings);
    const MapLoadResult loaded = map->Load(f.mapFile);
    state.PauseTiming();  // freeing the loaded map is not the load
    if (!loaded || loaded->records != kNodes) state.SkipWithError("load failed");
    map.reset();
    if (fresh) malloc_trim(0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
  state.counters["file_MB"] = static_cast<double>(f.bytes.size()) / 1e6;
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["peak_heap_per_file_byte"] = static_cast<double>(peak) / static_cast<double>(f.bytes.size());
}
void BM_LoadMap(benchmark::State& state) { LoadMap(state, false); }
void BM_LoadMapFresh(benchmark::State& state) { LoadMap(state, true); }
BENCHMARK(BM_LoadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMapFresh)->Unit(benchmark::kMillisecond);

// The whole file into memory with one fread.
void PlainRead(benchmark::State& state, bool fresh) {
  Fixture& f = F();
  std::unique_ptr<char[]> reused(new char[f.bytes.size()]);
  std::memset(reused.get(), 0, f.bytes.size());
  for (auto _ : state) {
    // Above the allocator's mmap threshold: a fresh buffer is new pages.
    std::unique_ptr<char[]> buffer(fresh ? new char[f.bytes.size()] : nullptr);
    std::FILE* file = std::fopen(f.mapFile.c_str(), "rb");
    const size_t n = std::fread(fresh ? buffer.get() : reused.get(), 1, f.bytes.size(), file);
    std::fclose(file);
    benchmark::DoNotOptimize(n);
    state.PauseTiming();
    buffer.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}
void BM_PlainRead(benchmark::State& state) { PlainRead(state, false); }
void BM_PlainReadFresh(benchmark::State& state) { PlainRead(state, true); }
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadFresh)->Unit(benchmark::kMillisecond);

void BM_SaveMap(benchmark::State& state) {
  Fixture& f = F();
  const std::string out = (f.folder / "saved.mbd").string();
  for (auto _ : state)
    if (!f.map->Save(out)) state.SkipWithError("save failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}
BENCHMARK(BM_SaveMap)->Unit(benchmark::kMillisecond);

// The same bytes written in one go; with fsync (what the save does before
// its rename) and without.
void BM_PlainWrite(benchmark::State& state) {
  Fixture& f = F();
  const std::string out = (f.folder / "plain.mbd").string();
  const bool sync = state.range(0) != 0;
  for (auto _ : state) {
    std::FILE* file = std::fopen(out.c_str(), "wb");
    std::fwrite(f.bytes.data(), 1, f.bytes.size(), file);
    // fsync writes out what the kernel holds, not what is still in the stdio buffer, so the flush
    // has to come first.
    std::fflush(file);
    if (sync) fsync(fileno(file));
    std::fclose(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}
BENCHMARK(BM_PlainWrite)->Arg(0)->Arg(1)->ArgName("fsync")->Unit(benchmark::kMillisecond);

void BM_FindByAddress(benchmark::State& state) {
  Fixture& f = F();
  // The second address of the last node (the whole list is walked), or an
  // address no node has.
  const std::string address = state.range(0) ? "127.2.39.250" : "127.9.9.9";
  for (auto _ : state) benchmark::DoNotOptimize(f.map->FindByAddress(address));
  // Checked outside the timed loop. Without it a search that finds nothing would pass for a
  // successful one.
  if (state.range(0) && !f.map->FindByAddress(address)) state.SkipWithError("not found");
}
BENCHMARK(BM_FindByAddress)->Arg(1)->Arg(0)->ArgName("found")->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state) {
  Fixture& f = F();
  // x = 3965 lies inside the last icon, which spans 3960 to 3992; x = 3995 lies past its right
  // edge. y = 3965 is within its height in both cases.
  const int x = state.range(0) ? 99 * 40 + 5 : 99 * 40 + 35;  // the last node, or the gap beside it
  const int y = 99 * 40 + 5;
  for (auto _ : state) benchmark::DoNotOptimize(f.map->HitTest(x, y));
}
BENCHMARK(BM_HitTest)->Arg(1)->Arg(0)->ArgName("hit")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  // Freed memory stays with the process (see the load pairs above).
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
