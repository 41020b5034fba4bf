// Test support for the map core: a canvas that records every call, icons
// whose pictures fail on request, a fresh settings object in a temporary
// program folder, capture of log echoes and message boxes, and map-file
// results in words.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "map/MapCanvas.h"
#include "map/NetMap.h"

namespace corvane::test {

// Map-file results in words ("3 records", "2 records, ends early", "older
// version 20120315", "bad format", "ok", "write failed"), so that they
// compare with readable failure messages.
inline std::string Describe(const MapFileFailure& failure) {
  switch (failure.kind) {
    case MapFileError::kEmptyPath:
      return "empty path";
    case MapFileError::kCannotOpen:
      return "cannot open";
    case MapFileError::kEmptyFile:
      return "empty file";
    case MapFileError::kBadFormat:
      return "bad format";
    case MapFileError::kOlderVersion:
      return "older version " + std::to_string(failure.version);
    case MapFileError::kNoBackground:
      return "no background";
    case MapFileError::kNoNodes:
      return "no nodes";
    case MapFileError::kCannotCreate:
      return "cannot create";
    case MapFileError::kWriteFailed:
      return "write failed";
    case MapFileError::kFileDamaged:
      return "file damaged";
  }
  return "?";
}
inline std::string Describe(const MapLoadResult& result) {
  if (!result) return Describe(result.error());
  return std::to_string(result->records) + " records" + (result->whole ? "" : ", ends early");
}
inline std::string Describe(const Result<void, MapFileFailure>& result) {
  return result ? "ok" : Describe(result.error());
}

struct DrawnText {
  int x, y;
  std::string text;
  LabelFont font;
  std::optional<Colour> colour;
};
struct DrawnFrame {
  RECT32 rect;
  Colour colour;
  int width;
};
struct DrawnLine {
  int x1, y1, x2, y2;
  PenStyle style;
  int width;
  Colour colour;
};

class RecordingCanvas;

class RecordingIcon : public NodeIcon {
 public:
  RecordingIcon(RecordingCanvas* canvas, int id, RECT32 rect) : canvas_(canvas), id_(id), rect_(rect) {}
  bool ShowPicture(PictureKind kind, const std::string& path) override;
  RECT32 Geometry() const override { return rect_; }
  void SetGeometry(const RECT32& rect) override { rect_ = rect; }
  PictureKind kind = PictureKind::kIcon;
  std::string shown;  // the picture that loaded

 private:
  RecordingCanvas* canvas_;
  int id_;
  RECT32 rect_;
};

class RecordingCanvas : public MapCanvas {
 public:
  std::unique_ptr<NodeIcon> CreateIcon(int controlId, const RECT32& rect, PictureKind kind) override {
    iconsCreated.push_back(controlId);
    auto icon = std::make_unique<RecordingIcon>(this, controlId, rect);
    icon->kind = kind;
    return icon;
  }
  void DrawText(int x, int y, std::string_view utf8, LabelFont font, std::optional<Colour> colour) override {
    texts.push_back({x, y, std::string(utf8), font, colour});
  }
  void DrawFrame(const RECT32& rect, Colour colour, int width) override {
    frames.push_back({rect, colour, width});
  }
  void DrawLine(int x1, int y1, int x2, int y2, PenStyle style, int width, Colour colour) override {
    lines.push_back({x1, y1, x2, y2, style, width, colour});
  }
  void Invalidate() override { ++invalidations; }
  void ScrollPosition(int& x, int& y) const override {
    x = scrollX;
    y = scrollY;
  }
  void ClearDrawing() {
    texts.clear();
    frames.clear();
    lines.clear();
  }

  std::set<std::string> missingFiles;  // pictures that fail to load (path suffixes)
  std::vector<std::string> loadAttempts;
  std::vector<int> iconsCreated;
  std::vector<DrawnText> texts;
  std::vector<DrawnFrame> frames;
  std::vector<DrawnLine> lines;
  int invalidations = 0;
  int scrollX = 0, scrollY = 0;
};

inline bool RecordingIcon::ShowPicture(PictureKind k, const std::string& path) {
  canvas_->loadAttempts.push_back(path);
  for (const auto& missing : canvas_->missingFiles)
    if (path.size() >= missing.size() &&
        path.compare(path.size() - missing.size(), missing.size(), missing) == 0)
      return false;
  kind = k;
  shown = path;
  return true;
}

// A fresh settings object (own id counter, rights all granted) in a
// temporary program folder, with the log echo and message boxes captured.
class MapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("corvane-map-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    settings = std::make_unique<AppSettings>(folder.string());
    SetUiThread(std::this_thread::get_id());  // as a program's main() does
    settings->rightsMask = 0;
    SetStatusEchoHook([this](const std::string& text) { echoes.push_back(text); });
    SetMessageBoxHook([this](const std::string& text, int) { boxes.push_back(text); });
  }
  void TearDown() override {
    SetStatusEchoHook({});
    SetMessageBoxHook({});
    settings.reset();
    std::filesystem::remove_all(folder);
  }
  bool Echoed(const std::string& text) const {
    for (const auto& e : echoes)
      if (e == text) return true;
    return false;
  }
  std::string Path(const std::string& name) const { return (folder / name).string(); }

  std::filesystem::path folder;
  std::unique_ptr<AppSettings> settings;
  std::vector<std::string> echoes;
  std::vector<std::string> boxes;
};

}  // namespace corvane::test
