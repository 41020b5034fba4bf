#include "MapWindowModel.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Log.h"
#ifdef CORVANE_HAVE_MAPCORE
#include "MapDocument.h"
#include "NetMap.h"
#endif

namespace corvane::ui {

namespace {

MapDocumentFactory& Factory() {
  static MapDocumentFactory factory;
  return factory;
}

// Stands in for the map engine until it is connected: checks the version
// and keeps the file's bytes, so that saving writes the map back unchanged;
// a new map cannot be saved by it.
class KeptFileDocument : public MapDocument {
 public:
  int Load(const std::string& path) override {
    if (path.empty()) {
      MB_WARNING(true, "文件名非法.");
      return 0;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      MB_ERROR(true, "打开mbd文件错误..");
      return 0;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
      MB_ERROR(true, "File is empty");
      return 0;
    }
    int32_t version = 0;
    if (bytes.size() >= 4) std::memcpy(&version, bytes.data(), 4);
    if (bytes.size() < 4 || version != kMapVersion) {
      MB_ERROR(true, "文件格式错误");
      return bytes.size() >= 4 && version >= kOldestMapVersion ? version : 0;
    }
    if (bytes.size() < 5) {
      MB_ERROR(true, "文件格式错误,背景读取失败");
      return 0;
    }
    bytes_ = std::move(bytes);
    const size_t body = bytes_.size() > 260 ? bytes_.size() - 260 : 0;
    nodes_ = static_cast<int>(std::max<size_t>(1, body / 3428));
    return nodes_;
  }
  void Save(const std::string& path) override {
    if (bytes_.empty()) {
      MB_ERROR(true, "地图引擎未接入, 新地图不能保存: %s", path.c_str());
      return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
      MB_ERROR(true, "打开保存文件失败.");
      return;
    }
    out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    out.close();
    if (!out) {
      MB_ERROR(true, "打开保存文件失败.");
      return;
    }
    MB_INFO(true, "文件保存完成 %s", path.c_str());
  }
  void SetMapName(const std::string& path) override { name_ = MapNameOf(path); }
  std::string MapName() const override { return name_; }
  int NodeCount() const override { return nodes_; }
  bool IsScanning() const override { return false; }
  void Stop() override {}

 private:
  std::vector<char> bytes_;
  std::string name_;
  int nodes_ = 1;  // the local node
};

#ifdef CORVANE_HAVE_MAPCORE
// The map engine's document: CNetMap's own load and save.
class NetMapDocument : public MapDocument {
 public:
  int Load(const std::string& path) override { return map_.Load(path); }
  void Save(const std::string& path) override { map_.Save(path); }
  void SetMapName(const std::string& path) override { map_.SetMapName(MapNameFromPath(path)); }
  std::string MapName() const override { return map_.MapName(); }
  int NodeCount() const override { return static_cast<int>(map_.NodeCount()); }
  bool IsScanning() const override { return false; }  // the engine runs with the map view
  void Stop() override {}

 private:
  CNetMap map_;
};
#endif

}  // namespace

void SetMapDocumentFactory(MapDocumentFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<MapDocument> MakeMapDocument() {
  if (Factory()) return Factory()();
#ifdef CORVANE_HAVE_MAPCORE
  return std::make_unique<NetMapDocument>();
#else
  return std::make_unique<KeptFileDocument>();
#endif
}

std::string MapNameOf(const std::string& path) {
  std::string name = path;
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".mbd") == 0) name.resize(name.size() - 4);
  return name;
}

}  // namespace corvane::ui
