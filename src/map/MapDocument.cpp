/*
 * Opens, saves and closes a map document, leaving questions and commands to the MapDocumentHost.
 * Opening loads the map and names it only on success. Closing is split in two: PlanCloseDocument
 * decides the steps from plain values, and CloseMapDocument carries them out in a fixed order and
 * returns them.
 */
#include "map/MapDocument.h"

#include <cstdio>

#include "foundation/StartProgram.h"

namespace corvane {

std::string MapNameFromPath(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The name is already in lower case, so "C:\Maps\Net.MBD" also loses its ending and gives "net".
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".mbd") == 0) name.resize(name.size() - 4);
  return name;
}

std::vector<std::string> RefilerArguments(int oldVersion, const std::string& path) {
  char numbers[32];
  // Two int values of up to 11 characters, two commas and the end byte need 25 bytes at most.
  std::snprintf(numbers, sizeof numbers, "%d,%d,", oldVersion, kMapVersion);
  return {numbers + path};
}

int MapDocumentHost::StartSuiteProgram(const std::string& program, const std::vector<std::string>& args) {
  return StartProgram(program, args);
}

Result<void, MapFileFailure> OpenMapSequence(CNetMap& map, const std::string& docPath,
                                             const std::string& docTitle, MapDocumentHost& host) {
  if (docPath.empty()) {
    map.SetMapName(docTitle);
    return {};
  }
  const MapLoadResult loaded = map.Load(docPath);
  if (!loaded) {
    const MapFileFailure& failure = loaded.error();
    // Only an older version leads to the question. The default StartSuiteProgram does not wait for
    // the program, so the open reports the load failure even after a Yes.
    if (failure.kind == MapFileError::kOlderVersion && host.AskYesNo(docPath + kConvertQuestionTail))
      host.StartSuiteProgram(kRefilerProgram, RefilerArguments(failure.version, docPath));
    return Fail(failure);
  }
  // The load has already filled the map at this point; only the naming is skipped.
  if (loaded->records == 0)
    return Fail(MapFileFailure{MapFileError::kNoNodes, "the map holds no node record"});
  map.SetMapName(MapNameFromPath(docPath));
  return {};
}

MapSaveResult SaveMapDocument(CNetMap& map, const std::string& path) {
  MapSaveResult saved = map.Save(path);
  // A failed save leaves the map under its previous name.
  if (saved) map.SetMapName(MapNameFromPath(path));
  return saved;
}

CloseSteps PlanCloseDocument(bool routeScanRunning, bool isSaveBeforeQuit, const std::string& docPath,
                             bool mapLoaded, size_t nodeCount) {
  CloseSteps steps;
  steps.stopRouteScan = routeScanRunning;
  // This needs a path and askSaveAs needs none, so the two are never both set.
  steps.saveToPath = isSaveBeforeQuit && !docPath.empty() && mapLoaded;
  steps.askSaveAs = docPath.empty() && nodeCount > 1;
  steps.rememberPath = !docPath.empty();
  return steps;
}

CloseSteps CloseMapDocument(const CNetMap& map, AppSettings& settings, const std::string& docPath,
                            bool mapLoaded, MapDocumentHost& host) {
  CloseSteps steps = PlanCloseDocument(host.RouteScanRunning(), settings.IsSaveBeforeQuit != 0, docPath,
                                       mapLoaded, map.NodeCount());
  // The engine is stopped before any save below starts.
  if (steps.stopRouteScan) {
    host.StopEngine();
    host.Notice(kRouteScanStopText);
  }
  if (steps.saveToPath) host.SaveTo(docPath);
  std::string path = docPath;
  if (steps.askSaveAs && host.AskYesNo(kUnsavedMapQuestion)) {
    path = host.RunSaveAs();
    // The plan left this false for a document without a path. A path from Save As turns it on; an
    // empty one leaves LastMbdFile as it was.
    steps.rememberPath = !path.empty();
  }
  if (steps.rememberPath) settings.LastMbdFile = path;
  return steps;
}

}  // namespace corvane
