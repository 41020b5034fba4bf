#include "map/MapDocument.h"

#include <gtest/gtest.h>

#include <fstream>

#include "MapTestSupport.h"

namespace corvane::test {
namespace {

TEST(MapName, FromPath) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"/maps/Core Net.MBD", "core net"}, {"/maps/核心网.mbd", "核心网"}, {"plain", "plain"},
               {"/a/b.mbd.mbd", "b.mbd"},          {"/a/x.mbdx", "x.mbdx"},        {"/a/dir/", ""}};
  for (auto c : cases) EXPECT_EQ(MapNameFromPath(c.path), c.name) << c.path;
}

TEST(CloseRules, Plan) {
  struct Case {
    const char* what;
    bool routeScan, saveBeforeQuit;
    const char* path;
    bool loaded;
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

class MapDocument : public MapTest {};

TEST_F(MapDocument, OpenSequence) {
  std::vector<std::string> questions;
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  bool answer = true;
  AskYesNo ask = [&](const std::string& q) {
    questions.push_back(q);
    return answer;
  };
  StartProgramFn start = [&](const std::string& p, const std::vector<std::string>& a) {
    started.push_back({p, a});
    return 42;
  };
  {
    CNetMap map(*settings);
    EXPECT_TRUE(OpenMapSequence(map, "", "Router1", ask, start));
    EXPECT_EQ(map.MapName(), "Router1");
  }
  {  // a good map
    CNetMap source(*settings);
    source.AddNode("127.0.0.2", 10, 100, 0, "a", false, false);
    ASSERT_TRUE(source.Save(Path("Office.MBD")));
    CNetMap map(*settings);
    EXPECT_TRUE(OpenMapSequence(map, Path("Office.MBD"), "Office", ask, start));
    EXPECT_EQ(map.MapName(), "office");
  }
  {  // missing file
    CNetMap map(*settings);
    EXPECT_FALSE(OpenMapSequence(map, Path("none.mbd"), "none", ask, start));
    EXPECT_TRUE(questions.empty());
  }
  // An older version is offered for conversion and fails either way.
  const std::string old = Path("old.mbd");
  std::ofstream(old, std::ios::binary).write("\x40\xA4\x33\x01", 4);  // 20161600
  for (bool yes : {false, true}) {
    answer = yes;
    questions.clear();
    started.clear();
    CNetMap map(*settings);
    EXPECT_FALSE(OpenMapSequence(map, old, "old", ask, start));
    EXPECT_EQ(questions, std::vector<std::string>{old + "\n文件格式需要转换才能打开，\n\n是否转换格式?"});
    if (yes) {
      ASSERT_EQ(started.size(), 1u);
      EXPECT_EQ(started[0].first, "Refiler");
      EXPECT_EQ(started[0].second, std::vector<std::string>{"20161600,20130208," + old});
    } else {
      EXPECT_TRUE(started.empty());
    }
  }
}

TEST_F(MapDocument, CloseSavesAsksAndRemembersTheMap) {
  CNetMap map(*settings);
  map.AddLocalNode("127.0.0.1", 100);
  map.AddNode("127.0.0.2", 10, 200, 0, "a", false, false);
  std::vector<std::string> asked, notices;
  bool stopped = false, savedAs = false;
  CloseCallbacks cb{[&] { stopped = true; }, [&](const std::string& t) { notices.push_back(t); },
                    [&](const std::string& q) {
                      asked.push_back(q);
                      return true;
                    },
                    [&] { savedAs = true; }};
  settings->IsSaveBeforeQuit = 1;
  map.runFlags.routeBusy = 1;
  CloseMapDocument(map, *settings, Path("c.mbd"), true, cb);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(notices, std::vector<std::string>{"正在进行路由扫描，中止扫描操作"});
  EXPECT_TRUE(std::filesystem::exists(Path("c.mbd")));
  EXPECT_EQ(settings->LastMbdFile, Path("c.mbd"));
  EXPECT_TRUE(asked.empty());
  map.runFlags.routeBusy = 0;
  CloseMapDocument(map, *settings, "", true, cb);
  EXPECT_EQ(asked, std::vector<std::string>{"文件还未保存，是否现在保存？"});
  EXPECT_TRUE(savedAs);
}

TEST_F(MapDocument, AMapSavedAsWhileClosingIsRemembered) {
  CNetMap map(*settings);
  map.AddLocalNode("127.0.0.1", 100);
  map.AddNode("127.0.0.2", 10, 200, 0, "a", false, false);
  settings->LastMbdFile = "/before.mbd";
  std::string docPath;  // a new map; Save As gives the document its path
  CloseCallbacks cb{nullptr, nullptr, [](const std::string&) { return true; },
                    [&] {
                      docPath = Path("saved.mbd");
                      map.Save(docPath);
                    }};
  CloseSteps steps = CloseMapDocument(map, *settings, docPath, true, cb);
  EXPECT_TRUE(steps.askSaveAs);
  EXPECT_TRUE(steps.rememberPath);
  EXPECT_EQ(settings->LastMbdFile, Path("saved.mbd"));
}

}  // namespace
}  // namespace corvane::test
