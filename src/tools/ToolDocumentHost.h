// The map document rules without a window, for the mbtool commands that open
// a map with its engine: every question is answered No (no Save As, no
// conversion), notices go to standard error.
#pragma once

#include <cstdio>
#include <string>

#include "engine/MonitorEngine.h"
#include "map/MapDocument.h"

namespace corvane::mbtool {

class ToolDocumentHost : public MapDocumentHost {
 public:
  explicit ToolDocumentHost(MonitorEngine& engine) : engine_(engine) {}
  bool AskYesNo(const std::string&) override { return false; }
  void Notice(const std::string& text) override { std::fprintf(stderr, "mbtool: %s\n", text.c_str()); }
  bool RouteScanRunning() const override { return engine_.runFlags.routeBusy != 0; }
  void StopEngine() override { engine_.StopEngine(); }
  bool SaveTo(const std::string& path) override { return SaveMapDocument(engine_.Map(), path).ok(); }
  std::string RunSaveAs() override { return {}; }

 private:
  MonitorEngine& engine_;
};

}  // namespace corvane::mbtool
