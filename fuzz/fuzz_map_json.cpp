// The JSON that "mbtool map build" reads, on arbitrary bytes: never a crash;
// a map it builds dumps to JSON that builds the same map again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/AppSettings.h"
#include "map/MapJson.h"
#include "map/NetMap.h"

namespace {

corvane::AppSettings& FuzzSettings() {
  static corvane::AppSettings* settings = [] {
    auto* s = new corvane::AppSettings(std::filesystem::current_path().string());
    return s;
  }();
  return *settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view json(reinterpret_cast<const char*>(data), size);
  corvane::CNetMap map(FuzzSettings());
  std::string error;
  if (!corvane::BuildMapFromJson(json, map, error)) return 0;
  const std::string dumped = corvane::DumpMapJson(map, 0, 0);
  corvane::CNetMap again(FuzzSettings());
  if (!corvane::BuildMapFromJson(dumped, again, error)) __builtin_trap();
  if (corvane::DumpMapJson(again, 0, 0) != dumped) __builtin_trap();
  return 0;
}
