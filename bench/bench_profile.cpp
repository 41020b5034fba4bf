// Config.ini of 2,000 keys: loading it (parse and read every key) and saving
// every key in one atomic write (lock, read, modify, temporary file, fsync,
// rename). Target: each under 20 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/GbkCodec.h"
#include "foundation/ProfileFile.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;

constexpr int kSections = 20;
constexpr int kKeysPerSection = 100;

struct Fixture {
  fs::path folder;
  std::string path;
  std::vector<ProfileWrite> writes;
  // The process id in the folder name keeps simultaneous runs apart. Key numbers divisible by 3
  // get Chinese text, the rest a number: 34 texts and 66 numbers per section, 680 and 1,320 in
  // all.
  Fixture() {
    folder = fs::temp_directory_path() / ("corvane-bench-profile-" + std::to_string(getpid()));
    fs::create_directories(folder);
    path = (folder / "Config.ini").string();
    for (int s = 0; s < kSections; ++s)
      for (int k = 0; k < kKeysPerSection; ++k)
        writes.push_back(
            {"Section" + std::to_string(s), "Key" + std::to_string(k),
             k % 3 ? std::to_string(k * 1000) : "网络中断声音文件" + std::to_string(k) + ".mp3"});
    WriteProfileStrings(path, writes);
  }
  ~Fixture() { fs::remove_all(folder); }
};

// Built by whichever benchmark runs first and removed at exit. The file is shared, so saving
// changes what a later load would read; loading is registered first and by default meets the
// original values.
Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_LoadConfig2000(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    ProfileFile p = ProfileFile::Load(f.path);
    size_t total = 0;
    // Summing the lengths gives every lookup a result that is used, so none can be optimized away.
    for (const ProfileWrite& w : f.writes) total += p.GetString(w.section, w.key, "").size();
    benchmark::DoNotOptimize(total);
  }
  state.counters["keys"] = static_cast<double>(f.writes.size());
}
BENCHMARK(BM_LoadConfig2000)->Unit(benchmark::kMillisecond);

void BM_SaveConfig2000(benchmark::State& state) {
  Fixture& f = Shared();
  // Work on a copy: the loop overwrites the values, and BM_ParseOnly2000 builds its text from the
  // shared originals.
  std::vector<ProfileWrite> writes = f.writes;
  int round = 0;
  for (auto _ : state) {
    // A new value for every key each round, so that every save really writes.
    ++round;
    for (ProfileWrite& w : writes) w.value = std::to_string(round);
    benchmark::DoNotOptimize(WriteProfileStrings(f.path, writes));
  }
  state.counters["keys"] = static_cast<double>(writes.size());
}
BENCHMARK(BM_SaveConfig2000)->Unit(benchmark::kMillisecond);

void BM_ParseOnly2000(benchmark::State& state) {
  Fixture& f = Shared();
  // The text is composed in memory before timing, so neither file access nor composing counts.
  std::string bytes = ApplyProfileWrites("", f.writes);
  for (auto _ : state) benchmark::DoNotOptimize(ProfileFile::Parse(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseOnly2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
