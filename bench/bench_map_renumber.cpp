// Loading a map whose nodes all carry ids below the list range (an edited
// or converted file), so that every node is renumbered during the load;
// 2,500, 5,000 and 10,000 nodes show whether the cost grows linearly.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "map/NetMap.h"

namespace corvane {
namespace {

struct RenumberFixture {
  explicit RenumberFixture(int nodes) {
    folder = std::filesystem::temp_directory_path() /
             ("bench_map_renumber." + std::to_string(getpid()) + "." + std::to_string(nodes));
    std::filesystem::create_directories(folder);
    settings = std::make_unique<AppSettings>(folder.string());
    LogConfig quiet = GetLogConfig();
    quiet.logLevel = 3;  // the renumbering Warning lines are not the load
    quiet.debug = 0;
    SetLogConfig(quiet);
    CNetMap map(*settings);
    map.AddLocalNode("127.0.0.1", 100);
    for (int i = 1; i < nodes; ++i) {
      HOSTINFO h = ZeroHostInfo();
      h.nId = 1 + i % 250;  // below the list range: renumbered at load
      const int x = (i % 100) * 40, y = (i / 100) * 40;
      h.rcIcon = {x, y, x + 32, y + 32};
      SetText(h.addr[0].szAddr, "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
      h.nAddrCount = 1;
      SetText(h.szName, "节点" + std::to_string(i));
      h.nType = kNodeTypeDefaultIcon;
      map.AppendRecord(h);
    }
    path = (folder / "low-ids.mbd").string();
    if (!map.Save(path)) std::abort();
  }
  ~RenumberFixture() {
    settings.reset();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::unique_ptr<AppSettings> settings;
  std::string path;
};

void BM_LoadRenumberingEveryNode(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  RenumberFixture f(nodes);
  for (auto _ : state) {
    CNetMap map(*f.settings);
    const MapLoadResult loaded = map.Load(f.path);
    if (!loaded || loaded->records != nodes) state.SkipWithError("load failed");
    if (map.Nodes().back()->nId < 255) state.SkipWithError("not renumbered");
    state.PauseTiming();  // freeing the map is not the load
    map.ClearMap();
    state.ResumeTiming();
  }
  state.SetComplexityN(nodes);
}
BENCHMARK(BM_LoadRenumberingEveryNode)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
