// The map file loader on arbitrary bytes: never a crash, never a read out
// of bounds, whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/AppSettings.h"
#include "map/NetMap.h"

namespace {

corvane::AppSettings& FuzzSettings() {
  // The current folder as program folder; nothing is written there.
  static corvane::AppSettings* settings = new corvane::AppSettings(std::filesystem::current_path().string());
  return *settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane::CNetMap map(FuzzSettings());
  map.AddLocalNode("127.0.0.1", 100);
  const corvane::MapLoadResult loaded = map.LoadBytes(data, size);
  if (loaded) {
    // Walk what was loaded the way the view and the engine do.
    for (const auto& node : map.Nodes()) {
      (void)corvane::AddressListText(*node);
      (void)map.FindByAddress(corvane::GetText(node->addr[0].szAddr));
    }
    (void)map.Links();
  }
  return 0;
}
