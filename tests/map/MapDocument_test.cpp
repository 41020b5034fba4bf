/*
 * Checks how a map file is named, opened, saved and closed as a document. The rules for names and
 * for closing are tried first as plain functions; the open and close sequences then run against
 * RecordingHost, which answers in place of the window and keeps its calls in order. The fixture's
 * settings object is shared by the maps of a test and carries LastMbdFile, so the close test
 * resets it for each case.
 */
#include "map/MapDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "MapTestSupport.h"

namespace corvane::test {
namespace {

TEST(MapName, FromPath) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"/maps/Core Net.MBD", "core net"}, {"/maps/核心网.mbd", "核心网"}, {"plain", "plain"},
               {"/a/b.mbd.mbd", "b.mbd"},          {"/a/x.mbdx", "x.mbdx"},        {"/a/dir/", ""},
               {"D:\\maps\\Office.MBD", "office"},  // a path written on Windows
               {"/maps/old\\Net.mbd", "net"}};
  for (auto c : cases) EXPECT_EQ(MapNameFromPath(c.path), c.name) << c.path;
}

TEST(CloseRules, Plan) {
  struct Case {
    const char* what;
    bool routeScan, saveBeforeQuit;
    const char* path;
    bool loaded;
    // Counts the local node too: 2 makes a new map worth asking about, 1 does not.
    size_t nodes;
    bool stop, save, ask, remember;
  } cases[] = {
      {"saved map", false, true, "/m.mbd", true, 5, false, true, false, true},
      {"switch off", false, false, "/m.mbd", true, 5, false, false, false, true},
      {"load failed: never saves over the file", false, true, "/m.mbd", false, 5, false, false, false, true},
      {"new map with nodes", false, true, "", true, 2, false, false, true, false},
      {"new map with only the local node asks nothing", false, true, "", true, 1, false, false, false, false},
      {"route scan running", true, true, "/m.mbd", true, 5, true, true, false, true},
  };
  for (const auto& c : cases) {
    CloseSteps s = PlanCloseDocument(c.routeScan, c.saveBeforeQuit, c.path, c.loaded, c.nodes);
    EXPECT_EQ(s.stopRouteScan, c.stop) << c.what;
    EXPECT_EQ(s.saveToPath, c.save) << c.what;
    EXPECT_EQ(s.askSaveAs, c.ask) << c.what;
    EXPECT_EQ(s.rememberPath, c.remember) << c.what;
  }
}

// The window's side of the rules, recorded: every box, command and program
// start in order.
class RecordingHost : public MapDocumentHost {
 public:
  bool AskYesNo(const std::string& question) override {
    calls.push_back("ask: " + question);
    return answer;
  }
  void Notice(const std::string& text) override { calls.push_back("notice: " + text); }
  bool RouteScanRunning() const override { return routeScan; }
  // Clearing the flag makes RouteScanRunning false afterwards, as a stopped scan would.
  void StopEngine() override {
    calls.push_back("stop");
    routeScan = false;
  }
  // Recorded before the write, so the call is kept even when the save fails. With no map set
  // nothing is written and the save counts as failed.
  bool SaveTo(const std::string& path) override {
    calls.push_back("save: " + path);
    return map && SaveMapDocument(*map, path);
  }
  // Writes no file; an empty path stands for a cancelled Save As.
  std::string RunSaveAs() override {
    calls.push_back("save as");
    return saveAsPath;
  }
  int StartSuiteProgram(const std::string& program, const std::vector<std::string>& args) override {
    std::string call = "start: " + program;
    for (const auto& a : args) call += " " + a;
    calls.push_back(call);
    return 42;
  }

  // Not owned. Close points it at the map under test; OpenSequence leaves it null, as opening
  // makes no save.
  CNetMap* map = nullptr;
  bool answer = true;
  bool routeScan = false;
  std::string saveAsPath;  // what the Save As command leaves as the path
  std::vector<std::string> calls;
};

class MapDocument : public MapTest {
 protected:
  // The stream is a temporary that closes at the end of its statement, so the bytes are in the
  // file before the path is returned.
  std::string WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
};

TEST_F(MapDocument, OpenSequence) {
  {
    // Without a path the title becomes the map name with its case kept, unlike a name taken from a
    // path, and the host is not called.
    RecordingHost host;
    CNetMap map(*settings);
    EXPECT_EQ(Describe(OpenMapSequence(map, "", "Router1", host)), "ok");
    EXPECT_EQ(map.MapName(), "Router1");
    EXPECT_TRUE(host.calls.empty());
  }
  CNetMap source(*settings);
  source.AddNode("127.0.0.2", 10, 100, 0, "a", false, false);
  ASSERT_TRUE(source.Save(Path("Office.MBD")));
  CNetMap empty(*settings);
  ASSERT_TRUE(empty.Save(Path("empty.mbd")));  // a whole map without nodes
  // Stored lowest byte first: 40 A4 33 01 reads as 0x0133A440, which is 20161600.
  const std::string old = WriteBytes("old.mbd", std::string("\x40\xA4\x33\x01", 4));  // 20161600

  struct Case {
    const char* what;
    std::string path;
    bool answer;
    const char* result;
    const char* name;  // the map name afterwards
    std::vector<std::string> calls;
  } cases[] = {
      {"a good map", Path("Office.MBD"), true, "ok", "office", {}},
      {"a missing file", Path("none.mbd"), true, "cannot open", "before", {}},
      {"a map without nodes is nothing usable", Path("empty.mbd"), true, "no nodes", "before", {}},
      {"an older version, converted",
       old,
       true,
       "older version 20161600",
       "before",
       {"ask: " + old + "\n文件格式需要转换才能打开，\n\n是否转换格式?",
        "start: Refiler 20161600,20130208," + old}},
      {"an older version, not converted",
       old,
       false,
       "older version 20161600",
       "before",
       {"ask: " + old + "\n文件格式需要转换才能打开，\n\n是否转换格式?"}},
      // Any first word from 20101212 up is an older version, even one past
      // the current version.
      {"text",
       WriteBytes("text.mbd", "not a map at all"),
       false,
       "older version 544501614",
       "before",
       {"ask: " + Path("text.mbd") + "\n文件格式需要转换才能打开，\n\n是否转换格式?"}},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    host.answer = c.answer;
    CNetMap map(*settings);
    // A name that differs from the title and from the file names shows that a failed open leaves
    // the name alone.
    map.SetMapName("before");
    EXPECT_EQ(Describe(OpenMapSequence(map, c.path, "title", host)), c.result) << c.what;
    EXPECT_EQ(host.calls, c.calls) << c.what;
    EXPECT_EQ(map.MapName(), c.name) << c.what;
  }
}

// The name is taken from the path after a successful write: the failed save would otherwise have
// left folder, and the good one turns Saved.MBD into saved.
TEST_F(MapDocument, SavingNamesTheMapOnlyWhenWritten) {
  CNetMap map(*settings);
  map.SetMapName("before");
  map.AddNode("127.0.0.2", 10, 100, 0, "a", false, false);
  EXPECT_EQ(Describe(SaveMapDocument(map, Path("no/such/Folder.mbd"))), "cannot create");
  EXPECT_EQ(map.MapName(), "before");
  EXPECT_EQ(Describe(SaveMapDocument(map, Path("Saved.MBD"))), "ok");
  EXPECT_EQ(map.MapName(), "saved");
}

TEST_F(MapDocument, Close) {
  struct Case {
    const char* what;
    bool routeScan;
    int saveBeforeQuit;
    bool onFile;  // the document has a path (else a new map)
    bool loaded;
    int nodes;  // besides the local node
    bool answer;
    const char* saveAsPath;  // the path Save As leaves, relative to the folder
    std::vector<std::string> calls;
    const char* remembered;  // LastMbdFile afterwards, relative to the folder
  } cases[] = {
      {"a route scan is stopped, then the map saved",
       true,
       1,
       true,
       true,
       1,
       true,
       "",
       {"stop", "notice: 正在进行路由扫描，中止扫描操作", "save: %c.mbd"},
       "c.mbd"},
      {"kept without IsSaveBeforeQuit", false, 0, true, true, 1, true, "", {}, "c.mbd"},
      {"a map that was not read is never saved over", false, 1, true, false, 1, true, "", {}, "c.mbd"},
      {"a new map with nodes, saved as",
       false,
       1,
       false,
       true,
       1,
       true,
       "new.mbd",
       {"ask: 文件还未保存，是否现在保存？", "save as"},
       "new.mbd"},
      {"a new map with nodes, Save As cancelled",
       false,
       1,
       false,
       true,
       1,
       true,
       "",
       {"ask: 文件还未保存，是否现在保存？", "save as"},
       "before.mbd"},
      {"a new map with nodes, not saved",
       false,
       1,
       false,
       true,
       1,
       false,
       "",
       {"ask: 文件还未保存，是否现在保存？"},
       "before.mbd"},
      {"a new map with the local node only asks nothing",
       false,
       1,
       false,
       true,
       0,
       true,
       "",
       {},
       "before.mbd"},
  };
  // A % in an expected call stands for the test folder with its slash, so save: %c.mbd becomes the
  // full path that the host records. The first % is replaced; text without one comes back
  // unchanged.
  auto inFolder = [&](const std::string& text) {
    std::string out = text;
    if (const size_t at = out.find("%"); at != std::string::npos) out.replace(at, 1, folder.string() + "/");
    return out;
  };
  for (const auto& c : cases) {
    CNetMap map(*settings);
    map.AddLocalNode("127.0.0.1", 100);
    for (int i = 0; i < c.nodes; ++i)
      map.AddNode("127.0.0." + std::to_string(i + 2), 10, 200, 0, "a", false, false);
    RecordingHost host;
    host.map = &map;
    host.routeScan = c.routeScan;
    host.answer = c.answer;
    if (*c.saveAsPath) host.saveAsPath = Path(c.saveAsPath);
    settings->IsSaveBeforeQuit = c.saveBeforeQuit;
    // Stands for the map remembered earlier; it must still be there after a new map is closed
    // without a path from Save As.
    settings->LastMbdFile = Path("before.mbd");
    // An earlier case may have saved c.mbd, and the last check takes the file's presence as proof
    // of a save in this one.
    std::filesystem::remove(Path("c.mbd"));
    CloseMapDocument(map, *settings, c.onFile ? Path("c.mbd") : "", c.loaded, host);
    std::vector<std::string> expected;
    for (const auto& call : c.calls) expected.push_back(inFolder(call));
    EXPECT_EQ(host.calls, expected) << c.what;
    EXPECT_EQ(settings->LastMbdFile, Path(c.remembered)) << c.what;
    // The file must exist exactly when a save to it was expected, so a map written behind the
    // host's back is noticed as well.
    const bool saved =
        std::find(expected.begin(), expected.end(), "save: " + Path("c.mbd")) != expected.end();
    EXPECT_EQ(std::filesystem::exists(Path("c.mbd")), saved) << c.what;
  }
}

}  // namespace
}  // namespace corvane::test
