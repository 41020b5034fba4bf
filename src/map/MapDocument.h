// The rules by which the map document and view open and close a map: the
// open sequence, the close steps, the remembered last map and the map name.
// The UI answers the questions through callbacks; everything else is here.
//
// Threads: UI thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "map/NetMap.h"
#include "foundation/StartProgram.h"

namespace corvane {

inline constexpr const char* kConvertQuestionTail = "\n文件格式需要转换才能打开，\n\n是否转换格式?";
inline constexpr const char* kRouteScanStopText = "正在进行路由扫描，中止扫描操作";
inline constexpr const char* kUnsavedMapQuestion = "文件还未保存，是否现在保存？";
inline constexpr const char* kRefilerProgram = "Refiler";

// The file name without its folder, in lower case (ASCII letters), without
// a trailing ".mbd".
std::string MapNameFromPath(std::string_view path);

// A Yes/No question box (caption "提示"); true for Yes.
using AskYesNo = std::function<bool(const std::string& question)>;
// Starts a program of the suite with an argument vector; the pid or -1.
using StartProgramFn = std::function<int(const std::string& program, const std::vector<std::string>& args)>;

// The Refiler arguments for an older map: one argument "%d,%d,%s" (old
// version, current version, path).
std::vector<std::string> RefilerArguments(int oldVersion, const std::string& path);

// The open sequence after the engine has started. No path: the map name is
// the document title, success. Otherwise the load decides; an older version
// is offered for conversion (Refiler started on Yes) and fails either way.
// True when the map is open (the view records it as loaded).
bool OpenMapSequence(CNetMap& map, const std::string& docPath, const std::string& docTitle,
                     const AskYesNo& ask, const StartProgramFn& start = StartProgram);

// What closing a map document does, in order.
struct CloseSteps {
  bool stopRouteScan = false;  // stop the engine, show kRouteScanStopText
  bool saveToPath = false;     // save the map to the document's path
  bool askSaveAs = false;      // ask kUnsavedMapQuestion, Save As on Yes
  bool rememberPath = false;   // [History] LastMbdFile = the path
};
CloseSteps PlanCloseDocument(bool routeScanRunning, bool isSaveBeforeQuit, const std::string& docPath,
                             bool mapLoaded, size_t nodeCount);

struct CloseCallbacks {
  std::function<void()> stopEngine;                // stop the map engine
  std::function<void(const std::string&)> notice;  // information box "提示"
  AskYesNo ask;
  std::function<void()> saveAs;  // the Save As command
};
// Runs the close steps: saves, asks, remembers LastMbdFile in `settings`.
// `docPath` is the document's own path: Save As sets it, and a map saved
// that way is remembered under its new path.
CloseSteps CloseMapDocument(CNetMap& map, AppSettings& settings, const std::string& docPath, bool mapLoaded,
                            const CloseCallbacks& callbacks);

}  // namespace corvane
