// What a map window needs of its map: the load and save operations of the
// view's map engine with their results, the map name, the node count and
// the route-scan state. UI thread only.
#pragma once

#include <memory>
#include <string>

namespace corvane {
class MonitorEngine;
}

namespace corvane::ui {

// First four bytes of a current map file; files from 20101212 on and older
// than this are earlier versions that Refiler converts.
constexpr int kMapVersion = 20130208;
constexpr int kOldestMapVersion = 20101212;

class MapDocument {
 public:
  virtual ~MapDocument() = default;
  // 0: nothing usable; 1..20101211: success (records read); >= 20101212: an
  // older map version (nothing changed).
  virtual int Load(const std::string& path) = 0;
  virtual bool Save(const std::string& path) = 0;  // false (logged) when not written
  // The name the alarm calls give the map (MapNameOf a path, or a title).
  virtual void SetMapName(const std::string& name) = 0;
  virtual std::string MapName() const = 0;
  virtual int NodeCount() const = 0;
  virtual bool IsScanning() const = 0;
  virtual void Stop() = 0;
};

// The document of a map window over its view's engine (not owned; it must
// outlive the document).
std::unique_ptr<MapDocument> MakeMapDocument(MonitorEngine& engine);

// The map name of a path: file name without folder, lower case, without a
// trailing ".mbd".
std::string MapNameOf(const std::string& path);

}  // namespace corvane::ui
