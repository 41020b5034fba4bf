// The rules by which a map document opens and closes its map: the open
// sequence, the close steps, the save of the document, the remembered last
// map and the map name. Meshboard's map window, mbtool and the tests all run
// these; the window (or tool) that shows the map answers the questions and
// carries out the commands through MapDocumentHost, and decides nothing.
//
// Threads: UI thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/AppSettings.h"
#include "map/MapFile.h"
#include "map/NetMap.h"

namespace corvane {

inline constexpr const char* kConvertQuestionTail = "\n文件格式需要转换才能打开，\n\n是否转换格式?";
inline constexpr const char* kRouteScanStopText = "正在进行路由扫描，中止扫描操作";
inline constexpr const char* kUnsavedMapQuestion = "文件还未保存，是否现在保存？";
inline constexpr const char* kRefilerProgram = "Refiler";

// The file name without its folder ("/" and, for paths written on Windows,
// "\"), in lower case (ASCII letters), without a trailing ".mbd".
std::string MapNameFromPath(std::string_view path);

// The Refiler arguments for an older map: one argument "%d,%d,%s" (old
// version, current version, path).
std::vector<std::string> RefilerArguments(int oldVersion, const std::string& path);

// What the rules ask of the window or tool that shows a map.
class MapDocumentHost {
 public:
  virtual ~MapDocumentHost() = default;
  // A Yes/No question box, caption "提示"; true for Yes.
  virtual bool AskYesNo(const std::string& question) = 0;
  // An information box, caption "提示".
  virtual void Notice(const std::string& text) = 0;
  virtual bool RouteScanRunning() const = 0;
  virtual void StopEngine() = 0;
  // The document's save to `path` (SaveMapDocument and whatever the window
  // shows of it); true when the file was written.
  virtual bool SaveTo(const std::string& path) = 0;
  // The Save As command; the document's path afterwards (empty: none).
  virtual std::string RunSaveAs() = 0;
  // Starts a program of the suite from the program folder; the pid or -1.
  virtual int StartSuiteProgram(const std::string& program, const std::vector<std::string>& args);
};

// The open sequence after the engine has started. No path: the map name is
// the document title. Otherwise the load decides; a map without nodes is
// nothing usable (kNoNodes), and an older version is offered for conversion
// (Refiler started on Yes) and fails either way. Success: the map is open
// (the window records it as loaded) and named after the path.
Result<void, MapFileFailure> OpenMapSequence(CNetMap& map, const std::string& docPath,
                                             const std::string& docTitle, MapDocumentHost& host);

// The document's save: writes the map to `path` and, when written, names the
// map after it.
MapSaveResult SaveMapDocument(CNetMap& map, const std::string& path);

// What closing a map document does, in order.
struct CloseSteps {
  bool stopRouteScan = false;  // stop the engine, show kRouteScanStopText
  bool saveToPath = false;     // save the map to the document's path
  bool askSaveAs = false;      // ask kUnsavedMapQuestion, Save As on Yes
  bool rememberPath = false;   // [History] LastMbdFile = the path
};
CloseSteps PlanCloseDocument(bool routeScanRunning, bool isSaveBeforeQuit, const std::string& docPath,
                             bool mapLoaded, size_t nodeCount);

// Runs the close steps: stops a route scan, saves, asks, and remembers the
// document's path (its path after a Save As) as LastMbdFile in `settings`.
// `mapLoaded` false: the file was never read, and is never saved over.
CloseSteps CloseMapDocument(const CNetMap& map, AppSettings& settings, const std::string& docPath,
                            bool mapLoaded, MapDocumentHost& host);

}  // namespace corvane
