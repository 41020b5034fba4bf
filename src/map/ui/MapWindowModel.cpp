#include "map/ui/MapWindowModel.h"

#include <algorithm>

#include "map/MapDocument.h"
#include "engine/MonitorEngine.h"

namespace corvane::ui {

namespace {

// The map engine's own load and save; a route scan is the engine's
// route-busy flag, and stopping is stopping the engine.
class EngineDocument : public MapDocument {
 public:
  explicit EngineDocument(MonitorEngine& engine) : engine_(engine) {}
  int Load(const std::string& path) override { return engine_.Load(path); }
  bool Save(const std::string& path) override { return engine_.Save(path); }
  void SetMapName(const std::string& name) override { engine_.SetMapName(name); }
  std::string MapName() const override { return engine_.MapName(); }
  int NodeCount() const override { return static_cast<int>(engine_.NodeCount()); }
  bool IsScanning() const override { return engine_.runFlags.routeBusy.load() != 0; }
  void Stop() override { engine_.StopEngine(); }

 private:
  MonitorEngine& engine_;
};

}  // namespace

std::unique_ptr<MapDocument> MakeMapDocument(MonitorEngine& engine) {
  return std::make_unique<EngineDocument>(engine);
}

std::string MapNameOf(const std::string& path) {
  std::string slashed = path;  // maps named on Windows keep their backslashes
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return MapNameFromPath(slashed);
}

}  // namespace corvane::ui
