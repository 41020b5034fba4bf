#include "map/MapDocument.h"

#include <cstdio>

#include "foundation/Log.h"

namespace corvane {

std::string MapNameFromPath(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".mbd") == 0) name.resize(name.size() - 4);
  return name;
}

std::vector<std::string> RefilerArguments(int oldVersion, const std::string& path) {
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "%d,%d,", oldVersion, kMapVersion);
  return {numbers + path};
}

bool OpenMapSequence(CNetMap& map, const std::string& docPath, const std::string& docTitle,
                     const AskYesNo& ask, const StartProgramFn& start) {
  if (docPath.empty()) {
    map.SetMapName(docTitle);
    return true;
  }
  const int result = map.Load(docPath);
  if (result < 1) return false;
  if (result < kOldestMapVersion) {
    map.SetMapName(MapNameFromPath(docPath));
    return true;
  }
  if (ask && ask(docPath + kConvertQuestionTail) && start)
    start(kRefilerProgram, RefilerArguments(result, docPath));
  return false;
}

CloseSteps PlanCloseDocument(bool routeScanRunning, bool isSaveBeforeQuit, const std::string& docPath,
                             bool mapLoaded, size_t nodeCount) {
  CloseSteps steps;
  steps.stopRouteScan = routeScanRunning;
  steps.saveToPath = isSaveBeforeQuit && !docPath.empty() && mapLoaded;
  steps.askSaveAs = docPath.empty() && nodeCount > 1;
  steps.rememberPath = !docPath.empty();
  return steps;
}

CloseSteps CloseMapDocument(CNetMap& map, AppSettings& settings, const std::string& docPath, bool mapLoaded,
                            const CloseCallbacks& cb) {
  CloseSteps steps = PlanCloseDocument(map.runFlags.routeBusy != 0, settings.IsSaveBeforeQuit != 0, docPath,
                                       mapLoaded, map.NodeCount());
  if (steps.stopRouteScan) {
    if (cb.stopEngine) cb.stopEngine();
    if (cb.notice) cb.notice(kRouteScanStopText);
  }
  if (steps.saveToPath) {
    if (map.Save(docPath)) map.SetMapName(MapNameFromPath(docPath));
  }
  if (steps.askSaveAs && cb.ask && cb.ask(kUnsavedMapQuestion) && cb.saveAs) {
    cb.saveAs();
    steps.rememberPath = !docPath.empty();  // Save As gave the document its path
  }
  if (steps.rememberPath) settings.LastMbdFile = docPath;
  return steps;
}

}  // namespace corvane
