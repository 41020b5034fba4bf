// How long Alarm takes to return while its channels work behind it: the
// log channel alone, and every channel (log, SMS and mail to a Kestrel that
// is not there, the alarm window and a sound) with the Qt application
// running on this thread. The program folder is a fresh one under /tmp.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "tocsin/Tocsin.h"

namespace {

namespace fs = std::filesystem;

struct Module {
  Module() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    folder = fs::temp_directory_path() / ("bench_tocsin_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "Config.ini") << "[Log]\r\nDebug=0\r\n";
    std::ofstream(folder / "alarm.wav") << "RIFF";
    static int argc = 1;
    static char name[] = "bench_tocsin";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    AlarmCreate(1, "Kestrel.dll", folder.c_str());
  }
  ~Module() {
    AlarmClose();
    fs::remove_all(folder);
  }
  fs::path folder;
  QApplication* app;
};

Module& TheModule() {
  static Module module;
  return module;
}

void Drain(benchmark::State& state) {
  state.PauseTiming();
  QCoreApplication::processEvents();
  state.ResumeTiming();
}

void BM_AlarmLogChannel(benchmark::State& state) {
  TheModule();
  int n = 0;
  for (auto _ : state) {
    Alarm("\xcd\xf8\xc2\xe7\xd6\xd0\xb6\xcf 192.0.2.1", "", "Ping\xb8\xe6\xbe\xaf", 0, "demo", nullptr,
          nullptr, 4, 0);
    if (++n % 1024 == 0) Drain(state);
  }
}
BENCHMARK(BM_AlarmLogChannel);

void BM_AlarmAllChannels(benchmark::State& state) {
  TheModule();
  int n = 0;
  for (auto _ : state) {
    Alarm("\xcd\xf8\xc2\xe7\xd6\xd0\xb6\xcf 192.0.2.1", "alarm.wav", "Ping\xb8\xe6\xbe\xaf", 0, "demo",
          "13800000000,ops@example.org", "13800000000,ops@example.org", 1 | 2 | 4 | 8, 3);
    if (++n % 256 == 0) Drain(state);
  }
}
BENCHMARK(BM_AlarmAllChannels);

}  // namespace

BENCHMARK_MAIN();
