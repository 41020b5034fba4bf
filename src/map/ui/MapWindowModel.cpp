#include "map/ui/MapWindowModel.h"

#include "engine/MonitorEngine.h"

namespace corvane::ui {

namespace {

// The map is the engine's own; a route scan is the engine's route-busy
// flag, and stopping is stopping the engine.
class EngineDocument : public MapDocument {
 public:
  explicit EngineDocument(MonitorEngine& engine) : engine_(engine) {}
  CNetMap& Map() override { return engine_; }
  std::string MapName() const override { return engine_.MapName(); }
  bool IsScanning() const override { return engine_.runFlags.routeBusy.load() != 0; }
  void Stop() override { engine_.StopEngine(); }

 private:
  MonitorEngine& engine_;
};

}  // namespace

std::unique_ptr<MapDocument> MakeMapDocument(MonitorEngine& engine) {
  return std::make_unique<EngineDocument>(engine);
}

}  // namespace corvane::ui
