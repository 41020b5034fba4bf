// What a map window needs of its map: the map that the open, save and close
// rules of map/MapDocument.h work on, and the route-scan state and stop of
// the engine that checks it. UI thread only.
#pragma once

#include <memory>
#include <string>

namespace corvane {
class CNetMap;
class MonitorEngine;
}  // namespace corvane

namespace corvane::ui {

class MapDocument {
 public:
  virtual ~MapDocument() = default;
  virtual CNetMap& Map() = 0;
  // The name the alarm calls give the map (after its path, or the title).
  virtual std::string MapName() const = 0;
  virtual bool IsScanning() const = 0;
  virtual void Stop() = 0;
};

// The document of a map window over its view's engine (not owned; it must
// outlive the document).
std::unique_ptr<MapDocument> MakeMapDocument(MonitorEngine& engine);

}  // namespace corvane::ui
