// The application and main frame in one process of their own: a program
// folder under /tmp (CORVANE_HOME), its own recent-file store and its own
// single-instance name, so that tests never meet a running Meshboard.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLocalSocket>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "UiTestSupport.h"
#include "foundation/AppSettings.h"
#include "foundation/GbkCodec.h"
#include "foundation/Log.h"
#include "foundation/ProfileFile.h"
#include "foundation/ProgramFolder.h"
#include "map/NetMap.h"
#include "map/ui/CloseOnSignal.h"
#include "map/ui/view/CommandIds.h"
#include "map/ui/MainFrame.h"
#include "map/ui/MapFileTest.h"
#include "map/ui/MapWindow.h"
#include "map/ui/MeshboardApp.h"
#include "map/ui/SingleInstance.h"
#include "map/ui/view/MeshboardView.h"

namespace fs = std::filesystem;
using namespace corvane;

// POSIX leaves this declaration to the program. It is handed to posix_spawn below, so the child
// sees the same CORVANE_HOME and CORVANE_INSTANCE_NAME as this process.
extern char** environ;

namespace {

const fs::path& Home() {
  // The process id keeps test binaries that run at the same time apart. The path is worked out
  // once and stays the same for the whole run.
  static const fs::path home = fs::temp_directory_path() / ("meshboard_test_" + std::to_string(getpid()));
  return home;
}

// The settings the whole binary runs on, as main() owns them: created by the
// environment, destroyed when it tears down.
std::unique_ptr<AppSettings>& OwnedSettings() {
  static std::unique_ptr<AppSettings> settings;
  return settings;
}
// Valid only between the environment's SetUp and TearDown; outside them the pointer is null.
AppSettings& TestSettings() { return *OwnedSettings(); }

// One QApplication and one program folder for the whole binary.
class AppEnvironment : public ::testing::Environment {
 public:
  // The order matters: the folder is filled and the environment variables are set before
  // QApplication starts, and the program folder is resolved before the settings are built on it.
  void SetUp() override {
    // An earlier process with the same id may have left its folder behind.
    fs::remove_all(Home());
    fs::create_directories(Home());
    // The installation's pictures and icons, as a program folder has them.
    const fs::path data = CORVANE_SOURCE_DIR "/data";
    for (const char* f : {"icon.dat", "Default.bmp", "Node.bmp", "Local.bmp"})
      fs::copy_file(data / f, Home() / f);
    fs::copy(data / "icon", Home() / "icon", fs::copy_options::recursive);
    setenv("CORVANE_HOME", Home().c_str(), 1);
    // Sends the QSettings store, which holds the recent files, into the test folder instead of the
    // user's own configuration.
    setenv("XDG_CONFIG_HOME", (Home() / "xdg").c_str(), 1);
    setenv("CORVANE_INSTANCE_NAME", ("meshboard_instance_" + std::to_string(getpid())).c_str(), 1);
    // The last argument is 0, so a platform already chosen in the environment is kept; the
    // variables above are overwritten.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps references to argc and argv for as long as it lives, so they must not be
    // locals that end with this function.
    static int argc = 1;
    static char name[] = "app_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    SetUiThread(std::this_thread::get_id());
    SetProgramFolder(ResolveProgramFolder());
    OwnedSettings() = std::make_unique<AppSettings>(ProgramFolder());
  }
  void TearDown() override {
    // The settings go first, while the folder they are built on still exists.
    OwnedSettings().reset();
    fs::remove_all(Home());
  }

 private:
  QApplication* app_ = nullptr;
};
// Registered during static initialization, so its SetUp runs before the first test. Google Test
// takes ownership of the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

using corvane::test::MessageBoxes;
using corvane::test::WaitFor;

void WriteFile(const fs::path& path, const std::string& bytes) {
  // The stream is a temporary, so the file is flushed and closed at the end of the statement.
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string ReadFile(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, which lets callers poll for a file
  // another process has yet to write.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string MapBytes(int version) {
  // The smallest map these tests treat as readable: a 4-byte version in the machine's byte order
  // followed by 256 zero bytes, 260 bytes in all.
  std::string bytes(4 + 256, '\0');
  std::memcpy(bytes.data(), &version, 4);
  return bytes;
}

QStringList MenuTitles(QMainWindow& w) {
  QStringList titles;
  for (QAction* a : w.menuBar()->actions()) titles << a->text();
  return titles;
}

QStringList ItemTexts(QMenu* menu) {
  QStringList texts;
  // Separators become "-", so a test can compare where they stand or remove them and compare just
  // the commands.
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return texts;
}

// The title must match in full, with its "(&F)" part. Without a match the result is null, which
// ItemTexts does not accept.
QMenu* MenuNamed(QMainWindow& w, const QString& title) {
  for (QAction* a : w.menuBar()->actions()) {
    if (a->text() == title) return a->menu();
  }
  return nullptr;
}

// A frame as the application creates it, closed at the end of each test.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store, the user name and the save switch are shared by the whole binary. They are reset
    // here so that no recent file, login or save on close carries over from an earlier test.
    QSettings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Meshboard")).clear();
    TestSettings().userName.clear();
    TestSettings().IsSaveBeforeQuit = 0;
    frame_ = std::make_unique<CMainFrame>(TestSettings(), UserDialogs{});
    ASSERT_TRUE(frame_->Create());
  }
  void TearDown() override {
    // Answers No to a save question that closing may raise; an unanswered modal box would stop the
    // run.
    MessageBoxes boxes(QMessageBox::No);
    frame_->close();
    frame_.reset();
    QCoreApplication::processEvents();
  }
  std::unique_ptr<CMainFrame> frame_;
};

TEST(MapFileTest, NamesAndVerdicts) {
  struct Case {
    const char* name;
    MapFileVerdict verdict;
  } cases[] = {
      {"", MapFileVerdict::kFailSilently},
      {"a.m", MapFileVerdict::kFailSilently},
      {".mbd", MapFileVerdict::kPass},
      {"/maps/Net.MBD", MapFileVerdict::kPass},
      {"/maps/a.txt", MapFileVerdict::kFailWithMessage},
      {"/maps/a.mbd.bak", MapFileVerdict::kFailWithMessage},
  };
  for (const auto& c : cases) EXPECT_EQ(TestMapFile(QString::fromUtf8(c.name)), c.verdict) << c.name;
  // The message shows the path in lower case, whatever the case of the name given.
  EXPECT_EQ(MapFileRefusal("/Maps/A.TXT"), QStringLiteral("不能打开该类型文件: /maps/a.txt"));
  EXPECT_EQ(StripQuotes("\"/m/a b.mbd\""), "/m/a b.mbd");
  // A missing closing quote is tolerated, and a lone quote gives an empty path.
  EXPECT_EQ(StripQuotes("\"/m/a.mbd"), "/m/a.mbd");
  EXPECT_EQ(StripQuotes("/m/a.mbd"), "/m/a.mbd");
  EXPECT_EQ(StripQuotes("\""), "");
}

TEST(MapFileTest, DroppedFilesAllPassOrNoneOpens) {
  const fs::path dir = Home() / "drop";
  // A folder with the right extension, to show that the name alone does not let a dropped item
  // through.
  fs::create_directories(dir / "folder.mbd");
  WriteFile(dir / "a.mbd", MapBytes(20130208));
  WriteFile(dir / "b.mbd", MapBytes(20130208));
  WriteFile(dir / "a.txt", "text");
  const QString a = QString::fromStdString((dir / "a.mbd").string());
  const QString b = QString::fromStdString((dir / "b.mbd").string());
  const QString txt = QString::fromStdString((dir / "a.txt").string());
  const QString folder = QString::fromStdString((dir / "folder.mbd").string());
  QString refusal;
  EXPECT_EQ(FilesToOpen({a, b}, &refusal), QStringList({a, b}));
  EXPECT_TRUE(refusal.isEmpty());
  // One bad file refuses the whole drop: `a` would open on its own, but the result is empty.
  EXPECT_TRUE(FilesToOpen({a, txt}, &refusal).isEmpty());
  EXPECT_EQ(refusal, MapFileRefusal(txt));
  refusal.clear();
  EXPECT_TRUE(FilesToOpen({folder}, &refusal).isEmpty());
  EXPECT_EQ(refusal, MapFileRefusal(folder));
  refusal.clear();
  EXPECT_TRUE(FilesToOpen({a, "x"}, &refusal).isEmpty());
  EXPECT_TRUE(refusal.isEmpty());  // too short: refused without a message
}

TEST(ShowSignal, WellFormedLinesOnly) {
  // A good line is a number, a flag and a line feed; with flag 1 a path follows, with flag 0
  // nothing may. The number is passed on as it is, so 7 parses as well as 6. Refused are a missing
  // line feed, another flag, a path that does not fit the flag, invalid UTF-8, an embedded zero
  // byte and a line over the size limit.
  struct Case {
    QByteArray line;
    bool ok;
    int wParam;
    QString path;
  } cases[] = {
      {"6 0\n", true, 6, ""},
      {"6 1 /m/a.mbd\n", true, 6, "/m/a.mbd"},
      {"6 1 \"/m/a b.mbd\"\n", true, 6, "\"/m/a b.mbd\""},
      {QByteArray("6 1 /m/") + QString::fromUtf8("网络.mbd").toUtf8() + "\n", true, 6,
       QString::fromUtf8("/m/网络.mbd")},
      {"7 0\n", true, 7, ""},
      {"", false, 0, ""},
      {"6 0", false, 0, ""},
      {"garbage\n", false, 0, ""},
      {"6 2\n", false, 0, ""},
      {"6 1\n", false, 0, ""},
      {"6 0 /m/a.mbd\n", false, 0, ""},
      {"6 1 \xff\xfe\n", false, 0, ""},
      {QByteArray("6 1 a\0b\n", 8), false, 0, ""},
      {"6 1 " + QByteArray(SingleInstance::kMaxMessage, 'a') + "\n", false, 0, ""},
  };
  for (const auto& c : cases) {
    ShowSignal s;
    EXPECT_EQ(ParseShowSignal(c.line, &s), c.ok) << c.line.left(40).toStdString();
    if (c.ok) {
      EXPECT_EQ(s.wParam, c.wParam);
      EXPECT_EQ(s.path, c.path);
    }
  }
  ShowSignal s;
  // Composer and parser must agree, since the two ends run in different processes.
  EXPECT_TRUE(ParseShowSignal(ComposeShowSignal("/m/a.mbd"), &s));
  EXPECT_EQ(s.path, "/m/a.mbd");
}

// The real program as the second instance: it finds this process listening,
// hands over its argument (or only the show signal) and ends.
int RunSecondMeshboard(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {CORVANE_BIN_DIR "/meshboard"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // These pointers lead into the strings of `argv`, so that vector must not change between here
  // and the spawn.
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) return -1;
  int status = 0;
  // Keep this event loop turning: the handover arrives on it.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A child killed by a signal gives -1, the same as one that could not be started, so neither can
  // pass for exit code 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, SecondProcessHandsOverAndEnds) {
  SingleInstance first;
  // This call has to come first: its answer false leaves `first` as the instance that listens.
  ASSERT_FALSE(first.AnotherIsRunning());
  QStringList received;
  QObject::connect(&first, &SingleInstance::showRequested, [&](const QString& p) { received << p; });

  const std::string config = TestSettings().ConfigPath();
  // A non-zero MainHandle tells the second process that a main frame exists and can take the
  // handover.
  ASSERT_TRUE(WriteProfileString(config, "Main", "MainHandle", std::to_string(getpid())));
  // Turns the trace on through the shared config file, because the second process reads its log
  // settings there; its line is looked up further down.
  ASSERT_TRUE(WriteProfileStrings(config, {{"Log", "Debug", "1"}, {"Log", "LogLevel", "0"}}));
  EXPECT_EQ(RunSecondMeshboard({"\"/maps/a b.mbd\""}), 0);
  ASSERT_TRUE(WaitFor([&] { return received.size() == 1; }));
  EXPECT_EQ(received[0], "\"/maps/a b.mbd\"");  // the frame strips the quotes
  EXPECT_EQ(RunSecondMeshboard({}), 0);
  ASSERT_TRUE(WaitFor([&] { return received.size() == 2; }));
  EXPECT_EQ(received[1], "");

  // MainHandle 0: the first instance is still starting; the second only ends.
  ASSERT_TRUE(WriteProfileString(config, "Main", "MainHandle", "0"));
  EXPECT_EQ(RunSecondMeshboard({"/maps/c.mbd"}), 0);
  // The condition never holds, so this just keeps the event loop turning for 200 ms, time enough
  // for an unwanted signal to show up.
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(received.size(), 2);
  // The log is written in GBK, while the text searched for is UTF-8.
  const std::string trace = GbkToUtf8(ReadFile(Home() / "Log" / "Trace.log"));
  EXPECT_NE(trace.find(TestSettings().titleText + " 已经运行"), std::string::npos) << trace;
  // Puts the log settings back, as later tests use the same config file.
  ASSERT_TRUE(WriteProfileStrings(config, {{"Log", "Debug", "0"}, {"Log", "LogLevel", "3"}}));
}

TEST(SingleInstance, GarbageOnTheSocketIsRefused) {
  SingleInstance first;
  ASSERT_FALSE(first.AnotherIsRunning());
  QStringList received;
  QObject::connect(&first, &SingleInstance::showRequested, [&](const QString& p) { received << p; });
  for (const QByteArray& junk :
       {QByteArray("GET / HTTP/1.0\r\n\r\n"), QByteArray(20000, 'x'), QByteArray("6 9\n")}) {
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::ServerName());
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write(junk);
    socket.waitForBytesWritten(1000);
    // Waits up to a second for the server to drop the connection. The outcome is not checked here;
    // the good signal below is what counts.
    WaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 1000);
  }
  // Still listening, and a good signal still gets through.
  ASSERT_TRUE(SingleInstance::SendShowSignal("/maps/ok.mbd"));
  ASSERT_TRUE(WaitFor([&] { return !received.isEmpty(); }));
  // The list holds just the good path, so none of the junk was passed on as a show request.
  EXPECT_EQ(received, QStringList({"/maps/ok.mbd"}));
}

TEST_F(FrameTest, MenusFollowTheActiveWindow) {
  // Without a map window the frame has three menus; the first map brings in the longer set checked
  // below.
  EXPECT_EQ(MenuTitles(*frame_), QStringList({"文件(&F)", "查看(&V)", "帮助(&H)"}));
  QStringList noMapFile = ItemTexts(MenuNamed(*frame_, "文件(&F)"));
  noMapFile.removeAll(QString());  // recent entries without files
  EXPECT_EQ(noMapFile, QStringList({"新建(&N)\tCtrl+N", "打开(&O)...\tCtrl+O", "-", "-", "退出(&X)"}));
  EXPECT_EQ(ItemTexts(MenuNamed(*frame_, "帮助(&H)")), QStringList({"关于 Corvane(&A)..."}));

  frame_->NewMap();
  EXPECT_EQ(MenuTitles(*frame_),
            QStringList({"文件(&F)", "操作(&O)", "工具(&T)", "查看(&V)", "窗口(&W)", "帮助(&H)"}));
  QStringList operate = ItemTexts(MenuNamed(*frame_, "操作(&O)"));
  // Separators are dropped here, so the comparison covers the texts and the order of the commands.
  operate.removeAll("-");
  EXPECT_EQ(operate,
            QStringList({"检测网络(&P)", "扫描拓扑(&S)", "停止扫描(&T)", "加载背景(&B)", "清除连线(&C)",
                         "空白背景(&U)", "预设路径(&A)", "预设完成(&F)", "清除路径(&R)", "转换路径(&T)",
                         "历史路径(&H)", "清除历史(&l)", "画拓朴图(&D)", "完成拓朴(&F)", "显示拓朴(&V)",
                         "隐藏拓朴(&H)", "清除拓朴(&K)"}));
  QStringList tools = ItemTexts(MenuNamed(*frame_, "工具(&T)"));
  tools.removeAll("-");
  EXPECT_EQ(tools, QStringList({"选项(&O)", "接口设置(&I)", "登录(&L)", "用户管理(&U)", "统计报表(&S)",
                                "短信记录(&M)", "记录管理(&V)", "数据库设置(&D)"}));
  EXPECT_EQ(ItemTexts(MenuNamed(*frame_, "窗口(&W)")),
            QStringList({"新建窗口(&N)", "层叠(&C)", "平铺(&T)", "排列图标(&A)"}));
  EXPECT_EQ(ItemTexts(MenuNamed(*frame_, "帮助(&H)")), QStringList({"帮助(&H)", "-", "关于(&A)"}));
  // The ids are written as plain numbers, so a changed constant fails here even if every use of
  // its name still fits.
  struct Id {
    int id;
    const char* text;
  } ids[] = {{32824, "选项(&O)"},     {32827, "接口设置(&I)"},   {32825, "登录(&L)"},
             {32829, "用户管理(&U)"}, {32826, "统计报表(&S)"},   {32830, "短信记录(&M)"},
             {32831, "记录管理(&V)"}, {32840, "数据库设置(&D)"}, {32800, "打    开(&O)"},
             {32801, "退    出(&Q)"}, {32805, "检测网络(&P)"}};
  for (const auto& i : ids) EXPECT_EQ(frame_->Action(i.id)->text(), QString::fromUtf8(i.text)) << i.id;
  EXPECT_EQ(frame_->Action(ID_TB_DRAW_TOPOLOGY)->toolTip(), "进入绘制拓扑图模式");
  EXPECT_EQ(frame_->Action(ID_TB_END_MODE)->toolTip(), "结束预设路径创建或绘制拓扑模式");
}

TEST_F(FrameTest, EnableRulesOfTheToolsMenu) {
  frame_->NewMap();
  frame_->UpdateMenus();
  EXPECT_FALSE(frame_->Action(ID_USER_MANAGE)->isEnabled());  // nobody logged in
  EXPECT_TRUE(frame_->Action(ID_OPTIONS)->isEnabled());
  EXPECT_TRUE(frame_->Action(ID_INTERFACE_SETTINGS)->isVisible());
  TestSettings().userName = "operator";
  // The enable state is worked out when UpdateMenus runs, so the new user name has no effect
  // before this call.
  frame_->UpdateMenus();
  EXPECT_TRUE(frame_->Action(ID_USER_MANAGE)->isEnabled());
  // Written to the config file and not to the settings object; the next UpdateMenus already
  // follows it. The item is hidden, not greyed.
  WriteProfileString(TestSettings().ConfigPath(), "Meshboard", "IsNotifyInterface", "0");
  frame_->UpdateMenus();
  EXPECT_FALSE(frame_->Action(ID_INTERFACE_SETTINGS)->isVisible());
  // The config file outlives this test, so the switch is set back.
  WriteProfileString(TestSettings().ConfigPath(), "Meshboard", "IsNotifyInterface", "1");
  // A sibling program that is not installed is logged, nothing else.
  frame_->Action(ID_SMS_RECORDS)->trigger();
}

TEST_F(FrameTest, DroppingATextFileOpensNothing) {
  const fs::path dir = Home() / "drop2";
  fs::create_directories(dir);
  WriteFile(dir / "one.mbd", MapBytes(20130208));
  WriteFile(dir / "A.txt", "text");
  // Must exist before the drop: it records the text of the refusal and answers the box.
  MessageBoxes boxes;
  frame_->OnDropFiles(
      {QString::fromStdString((dir / "one.mbd").string()), QString::fromStdString((dir / "A.txt").string())});
  EXPECT_EQ(boxes.texts, QStringList({MapFileRefusal(QString::fromStdString((dir / "A.txt").string()))}));
  // one.mbd is a good map, but it arrived together with a refused file.
  EXPECT_TRUE(frame_->Maps().isEmpty());
}

TEST_F(FrameTest, ShowSignalOpensTheQuotedMap) {
  const fs::path map = Home() / "handed.mbd";
  WriteFile(map, MapBytes(20130208));
  frame_->OnShowSignal(QString::fromStdString("\"" + map.string() + "\""));
  ASSERT_EQ(frame_->Maps().size(), 1);
  EXPECT_EQ(frame_->Maps()[0]->Path().toStdString(), map.string());
  // The fixture does not show the frame, so it is the signal that made it visible.
  EXPECT_TRUE(frame_->isVisible());
  MessageBoxes boxes;
  frame_->OnShowSignal("/maps/readme.TXT");
  EXPECT_EQ(boxes.texts, QStringList({"不能打开该类型文件: /maps/readme.txt"}));
  EXPECT_EQ(frame_->Maps().size(), 1);
}

// The window runs the open rule of the map core: any first word from
// 20101212 up but the current version is offered for conversion, and Yes
// starts Refiler from the program folder; the window closes either way and
// never saves over the file.
TEST_F(FrameTest, AMapThatFailsToLoadClosesAndIsNotSavedOver) {
  // With saving on close switched on, the unchanged files below prove that a failed load blocks
  // the save.
  TestSettings().IsSaveBeforeQuit = 1;
  const fs::path bad = Home() / "bad.mbd";
  const fs::path old = Home() / "old.mbd";
  const fs::path cut = Home() / "cut.mbd";
  const fs::path refiled = Home() / "refiler.rec";
  // The first four bytes "not " read as a little-endian integer: 0x20746F6E is 544501614, which is
  // above 20101212 and so counts as another version.
  WriteFile(bad, "not a map at all");  // first word 544501614
  WriteFile(old, MapBytes(20101212) + "old body");
  // Carries the current version, so no conversion is offered. This file therefore has no entry
  // among the expected boxes, although its window closes too.
  WriteFile(cut, MapBytes(20130208).substr(0, 4));  // no background field
  WriteFile(Home() / "Refiler", "#!/bin/sh\necho \"$#:$*\" >> \"" + refiled.string() + "\"\n");
  fs::permissions(Home() / "Refiler", fs::perms::owner_all);
  fs::remove(refiled);
  MessageBoxes boxes(QMessageBox::Yes);
  for (const fs::path& p : {bad, cut, old}) {
    // The pointer turns null once the window is deleted, which is how the loop sees that it has
    // closed by itself.
    QPointer<CChildFrame> window = frame_->OpenMap(QString::fromStdString(p.string()));
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); })) << p;
  }
  EXPECT_EQ(ReadFile(bad), "not a map at all");
  EXPECT_EQ(ReadFile(old), MapBytes(20101212) + "old body");
  EXPECT_EQ(ReadFile(cut), MapBytes(20130208).substr(0, 4));
  const QString tail = "\n文件格式需要转换才能打开，\n\n是否转换格式?";
  EXPECT_EQ(boxes.texts, QStringList({QString::fromStdString(bad.string()) + tail,
                                      QString::fromStdString(old.string()) + tail}));
  EXPECT_EQ(boxes.captions, QStringList({"提示", "提示"}));
  // The leading "1:" shows that the file's version, the current version and the path arrive as one
  // argument joined by commas.
  const std::string expected =
      "1:544501614,20130208," + bad.string() + "\n1:20101212,20130208," + old.string() + "\n";
  EXPECT_TRUE(WaitFor([&] { return ReadFile(refiled) == expected; })) << ReadFile(refiled);
  // The map opened last is remembered even though it did not load.
  EXPECT_EQ(TestSettings().LastMbdFile, old.string());
  // Removed so that a later test cannot start the script by accident.
  fs::remove(Home() / "Refiler");
}

// A copy of the demo map in the program folder.
fs::path DemoCopy(const char* name) {
  const fs::path copy = Home() / name;
  // Tests save over their map, so each one works on a fresh copy and leaves the source tree alone.
  fs::copy_file(CORVANE_SOURCE_DIR "/data/demo.mbd", copy, fs::copy_options::overwrite_existing);
  return copy;
}

size_t NodesInFile(const fs::path& path) {
  // Reads the file into a separate map, independent of any open window. A file that does not load
  // counts as 0 nodes.
  CNetMap map(TestSettings());
  return map.Load(path.string()) ? map.NodeCount() : 0;
}

CChildFrame* OpenedMap(CMainFrame& frame, const fs::path& path) {
  // An empty path makes a new map. The map is read some time after the window appears, so the
  // helper keeps the event loop turning until that is over. A finished open is not yet a
  // successful one; callers check that on their own.
  CChildFrame* window = path.empty() ? frame.NewMap() : frame.OpenMap(QString::fromStdString(path.string()));
  if (window == nullptr || !WaitFor([&] { return window->IsOpenFinished(); })) return nullptr;
  return window;
}

TEST_F(FrameTest, AMapWindowShowsItsMapInAMapView) {
  const fs::path demo = DemoCopy("shown.mbd");
  CChildFrame* window = OpenedMap(*frame_, demo);
  ASSERT_NE(window, nullptr);
  auto* view = qobject_cast<CMeshboardView*>(window->widget());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view, window->View());
  EXPECT_TRUE(window->isMaximized());
  EXPECT_TRUE(view->IsMapLoaded());
  EXPECT_TRUE(window->Document().Engine().IsRunning());
  // The map takes its name from the file name without the extension.
  EXPECT_EQ(window->Document().Map().MapName(), "shown");
  EXPECT_EQ(window->Document().Map().NodeCount(), NodesInFile(demo));
  ASSERT_GT(window->Document().Map().NodeCount(), 1u);
  QStringList names;
  for (const NodePtr& node : window->Document().Map().Nodes())
    names << QString::fromStdString(GetText(node->szName));
  EXPECT_TRUE(names.contains("核心交换机")) << names.join(",").toStdString();
  EXPECT_TRUE(window->Document().Map().LocalNode() != nullptr);

  // The window draws them: every node's icon rectangle holds colours that
  // are neither the white ground nor the grey grid.
  frame_->show();
  // The icon rectangles serve as pixel positions in the screenshot, so the viewport must first be
  // large enough to hold the demo map.
  ASSERT_TRUE(WaitFor([&] { return view->viewport()->width() > 700 && view->viewport()->height() > 450; }));
  const QImage shot = view->viewport()->grab().toImage();
  for (const NodePtr& node : window->Document().Map().Nodes()) {
    const RECT32& r = node->rcIcon;
    int coloured = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        // Drops the alpha byte, so the comparison is on red, green and blue alone.
        const QRgb c = shot.pixel(x, y) & 0xFFFFFF;
        coloured += c != 0xFFFFFF && c != 0xC0C0C0;
      }
    }
    // More than a quarter of the rectangle must be drawn: for a 32 x 32 icon, over 256 of 1024
    // pixels.
    EXPECT_GT(coloured, (r.right - r.left) * (r.bottom - r.top) / 4) << GetText(node->szName);
  }

  // A new map: the engine's own local node only, named by the title.
  CChildFrame* fresh = OpenedMap(*frame_, {});
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->View()->IsMapLoaded());
  // The local node is there although no file was read and nothing was added.
  EXPECT_EQ(fresh->Document().Map().NodeCount(), 1u);
  EXPECT_EQ(fresh->Document().Map().MapName(), fresh->Title().toStdString());
}

TEST_F(FrameTest, ClosingAWindowStopsItsEngineAndAppliesTheSaveRules) {
  struct Case {
    const char* name;
    bool onFile;         // a map opened from a file (else a new map)
    int saveBeforeQuit;  // IsSaveBeforeQuit
    bool addNode;        // the map changed: one node more
    bool routeScan;      // a route scan runs when the window closes
    QMessageBox::StandardButton answer;
    QStringList boxes;  // the boxes that appear
    int nodesInFile;    // after closing: extra nodes in the file, -1 unchanged
    bool savedAs;       // the Save As file was written
  } cases[] = {
      {"saved on close", true, 1, true, false, QMessageBox::No, {}, 1, false},
      {"kept without IsSaveBeforeQuit", true, 0, true, false, QMessageBox::No, {}, -1, false},
      {"scan stopped, then saved",
       true,
       1,
       false,
       true,
       QMessageBox::Ok,
       {"正在进行路由扫描，中止扫描操作"},
       0,
       false},
      {"new map, local node only", false, 1, false, false, QMessageBox::Yes, {}, -1, false},
      {"new map refused",
       false,
       1,
       true,
       false,
       QMessageBox::No,
       {"文件还未保存，是否现在保存？"},
       -1,
       false},
      {"new map saved as",
       false,
       1,
       true,
       false,
       QMessageBox::Yes,
       {"文件还未保存，是否现在保存？"},
       -1,
       true},
  };
  const fs::path savedAs = Home() / "closed_as.mbd";
  // Replaces the file dialog. An empty string stands for a cancelled dialog, which is the answer
  // to a request to open. The lambda refers to a local variable, so it is taken out again at the
  // end of the test.
  SetMapFileChooser(
      [&](QWidget*, bool save) { return save ? QString::fromStdString(savedAs.string()) : QString(); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(savedAs);
    const fs::path demo = DemoCopy("closing.mbd");
    const std::string before = ReadFile(demo);
    const size_t nodesBefore = NodesInFile(demo);
    TestSettings().IsSaveBeforeQuit = c.saveBeforeQuit;
    // Cleared for each case, so the value checked at the end was set by this window.
    TestSettings().LastMbdFile.clear();
    CChildFrame* window = OpenedMap(*frame_, c.onFile ? demo : fs::path());
    ASSERT_NE(window, nullptr);
    QPointer<CMeshboardView> view = window->View();
    if (c.addNode) {
      ASSERT_TRUE(window->Document().Map().AddNode("127.0.0.99", 300, 300, 0, "新节点", false, false));
    }
    // Sets the busy flag by hand instead of running a scan; closing then has to ask, stop and
    // reset it.
    if (c.routeScan) window->Document().Engine().runFlags.routeBusy = 1;

    QPointer<CChildFrame> closing = window;
    MessageBoxes boxes(c.answer);
    window->close();
    ASSERT_TRUE(view);  // deleted later, with its window
    // close() has stopped the engine by the time it returns, while the window is deleted later.
    // That is why the window may still be used on these lines.
    EXPECT_FALSE(window->Document().Engine().IsRunning());
    EXPECT_EQ(window->Document().Engine().runFlags.routeBusy.load(), 0);
    ASSERT_TRUE(WaitFor([&] {
      // Deferred deletions are sent explicitly, since processing events outside a running exec()
      // loop can leave them in the queue.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return closing.isNull() && view.isNull();
    }));
    EXPECT_EQ(boxes.texts, c.boxes);
    if (c.nodesInFile < 0) {
      EXPECT_EQ(ReadFile(demo), before);
    } else {
      EXPECT_EQ(NodesInFile(demo), nodesBefore + c.nodesInFile);
    }
    EXPECT_EQ(fs::exists(savedAs), c.savedAs);
    if (c.savedAs) {
      // The local node and the one added above.
      EXPECT_EQ(NodesInFile(savedAs), 2u);
    }
    // A map from a file is remembered whether it was saved or not. A new map is remembered only
    // under its Save As name; otherwise the cleared value stays.
    const std::string remembered = c.onFile ? demo.string() : c.savedAs ? savedAs.string() : "";
    EXPECT_EQ(TestSettings().LastMbdFile, remembered);
  }
  SetMapFileChooser({});
}

TEST_F(FrameTest, SavingNeverWritesAMapThatWasNotRead) {
  const fs::path demo = DemoCopy("unsaved.mbd");
  const std::string before = ReadFile(demo);
  int chosen = 0;
  // The folder does not exist, so writing to this path must fail.
  const fs::path nowhere = Home() / "no_such_folder" / "x.mbd";
  SetMapFileChooser([&](QWidget*, bool) {
    ++chosen;
    return QString::fromStdString(nowhere.string());
  });
  // Saved in the 200 ms before the map is read: the engine holds no map yet.
  CChildFrame* window = frame_->OpenMap(QString::fromStdString(demo.string()));
  ASSERT_NE(window, nullptr);
  // No events are processed between opening and these calls, so the map has not been read yet.
  // Saving now would replace the demo map with an empty one.
  EXPECT_FALSE(window->Save());
  EXPECT_FALSE(window->SaveAs());
  // Save As is refused before the dialog opens, so the user is not asked for a name in vain.
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(ReadFile(demo), before);

  // A Save As that cannot write keeps the window on its file, and says so
  // in the status bar whatever Debug is.
  ASSERT_TRUE(WaitFor([&] { return window->IsOpenFinished(); }));
  const QStringList recent = frame_->RecentFiles();
  MessageBoxes boxes;
  const int rights = TestSettings().rightsMask;
  // The status bar shows log text only to users with the view right; with mask 0 the message can
  // be read, with 63 it would be replaced.
  TestSettings().rightsMask = 0;
  SetUiThread(std::this_thread::get_id());
  LogConfig log = GetLogConfig();
  LogConfig quiet = log;
  quiet.debug = 0;
  SetLogConfig(quiet);
  EXPECT_FALSE(window->SaveAs());
  // Log settings and rights are global, so both are put back before the checks.
  SetLogConfig(log);
  TestSettings().rightsMask = rights;
  EXPECT_EQ(frame_->PaneText(0), "打开保存文件失败.");
  EXPECT_EQ(chosen, 1);
  EXPECT_FALSE(fs::exists(nowhere));
  // Path, map name and recent list change only after a successful write; the Save below therefore
  // still goes to the original file.
  EXPECT_EQ(window->Path().toStdString(), demo.string());
  EXPECT_EQ(window->Document().Map().MapName(), "unsaved");
  EXPECT_EQ(frame_->RecentFiles(), recent);
  EXPECT_TRUE(window->Save());
  EXPECT_EQ(NodesInFile(demo), window->Document().Map().NodeCount());
  SetMapFileChooser({});
}

TEST_F(FrameTest, OperateCommandsReachTheActiveView) {
  TestSettings().rightsMask = 0;
  CChildFrame* starting = frame_->NewMap();
  frame_->UpdateMenus();
  EXPECT_FALSE(frame_->Action(ID_PRESET_PATH)->isEnabled());  // nothing loaded yet
  ASSERT_TRUE(WaitFor([&] { return starting->IsOpenFinished(); }));
  CChildFrame* first = starting;
  CChildFrame* second = OpenedMap(*frame_, {});
  ASSERT_NE(second, nullptr);
  // The window opened last is the active one, so the first has to be activated again to receive
  // the commands.
  first->mdiArea()->setActiveSubWindow(first);
  ASSERT_EQ(frame_->ActiveMap(), first);
  // Reads the action as it stands. No UpdateMenus call follows the triggers below, so the states
  // must keep up by themselves.
  auto enabled = [&](int id) { return frame_->Action(id)->isEnabled(); };

  ASSERT_TRUE(enabled(ID_PRESET_PATH));
  EXPECT_FALSE(enabled(ID_PRESET_DONE));
  frame_->Action(ID_PRESET_PATH)->trigger();
  // Preset mode belongs to a view, not to the frame: the second window must stay untouched.
  EXPECT_TRUE(first->View()->PresetMode());
  EXPECT_FALSE(second->View()->PresetMode());
  EXPECT_FALSE(enabled(ID_PRESET_PATH));
  EXPECT_TRUE(enabled(ID_PRESET_DONE));
  EXPECT_TRUE(enabled(ID_TB_END_MODE));
  EXPECT_FALSE(enabled(ID_TB_DRAW_TOPOLOGY));
  frame_->Action(ID_TB_END_MODE)->trigger();  // the toolbar's end-mode button
  EXPECT_FALSE(first->View()->PresetMode());

  // The toolbar's draw-topology button; its check and scan buttons follow
  // their own rule (not in draw-topology mode), the menu items do not.
  frame_->Action(ID_TB_DRAW_TOPOLOGY)->trigger();
  EXPECT_TRUE(first->Document().Map().TopologyMode());
  EXPECT_FALSE(second->Document().Map().TopologyMode());
  EXPECT_TRUE(enabled(ID_CHECK_NETWORK));
  EXPECT_FALSE(enabled(ID_TB_CHECK_NETWORK));
  EXPECT_TRUE(enabled(ID_SCAN_ROUTE));
  EXPECT_FALSE(enabled(ID_TB_SCAN_ROUTE));
  EXPECT_TRUE(enabled(ID_TOPOLOGY_DONE));
  frame_->Action(ID_TOPOLOGY_DONE)->trigger();
  EXPECT_FALSE(first->Document().Map().TopologyMode());

  // The other window becomes active: the commands go to it and the enable
  // rules follow its state.
  const bool shown = second->Document().Map().ShowTopology();
  first->mdiArea()->setActiveSubWindow(second);
  ASSERT_EQ(frame_->ActiveMap(), second);
  // Which of the two commands is enabled depends on the current state. If the topology is shown,
  // the hide command is used and must be disabled afterwards, and the other way round.
  const int toggle = shown ? ID_HIDE_TOPOLOGY : ID_SHOW_TOPOLOGY;
  ASSERT_TRUE(enabled(toggle));
  frame_->Action(toggle)->trigger();
  EXPECT_EQ(second->Document().Map().ShowTopology(), !shown);
  EXPECT_FALSE(enabled(toggle));
  frame_->Action(ID_PRESET_PATH)->trigger();
  EXPECT_TRUE(second->View()->PresetMode());
  EXPECT_FALSE(first->View()->PresetMode());
  frame_->Action(ID_PRESET_DONE)->trigger();
  second->Document().Map().SetShowTopology(shown);  // written back to IsShowTop
}

TEST_F(FrameTest, ChangedOptionsReArmTheTimersOfEveryMap) {
  AppSettings& settings = TestSettings();
  // The settings are shared by all tests, so the old values are kept and written back at the end.
  const int kept[] = {settings.IsAutoPing, settings.SpanAutoPing, settings.IsAutoScan, settings.IsAutoSnmp};
  settings.IsAutoPing = 0;
  settings.IsAutoScan = 0;
  settings.IsAutoSnmp = 0;
  CChildFrame* a = OpenedMap(*frame_, {});
  CChildFrame* b = OpenedMap(*frame_, {});
  ASSERT_TRUE(a && b);
  // With all three automatic runs off, nothing is due.
  for (CChildFrame* w : {a, b}) EXPECT_FALSE(w->View()->Scheduler().NextDue().has_value());
  settings.IsAutoPing = 1;
  settings.SpanAutoPing = 10;
  // Read in milliseconds of the steady clock, the scale on which the scheduler gives its due time,
  // and taken before the timers are armed.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  frame_->SendReschedule();
  for (CChildFrame* w : {a, b}) {
    EXPECT_TRUE(w->View()->Scheduler().IsArmed(RunKind::kNetworkCheck));
    const auto due = w->View()->Scheduler().NextDue();
    ASSERT_TRUE(due.has_value());
    // The span is in minutes: 10 * 60 * 1000 = 600000 ms, with five seconds of slack for a slow
    // machine.
    EXPECT_NEAR(static_cast<double>(*due - now), 600000.0, 5000.0);
  }
  settings.IsAutoPing = kept[0];
  settings.SpanAutoPing = kept[1];
  settings.IsAutoScan = kept[2];
  settings.IsAutoSnmp = kept[3];
}

TEST(CloseOnSignal, TerminateSignalsCloseTheWindowLikeItsCloseBox) {
  QWidget window;
  int closes = 0;
  struct Counting : QObject {
    int* closes;
    explicit Counting(int* c) : closes(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Close) ++*closes;
      // Returning false lets the close event go on to the window; the filter counts it without
      // stopping it.
      return false;
    }
  } filter(&closes);
  window.installEventFilter(&filter);
  window.show();
  ASSERT_TRUE(CloseOnTerminateSignals(&window));
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // The previous round closed the window, so it is shown again to make the next close visible.
    window.show();
    const int before = closes;
    // raise() returns before the window is closed. The close arrives through the event loop, hence
    // the wait on the next line.
    ASSERT_EQ(raise(signal), 0);  // the process lives on: the window closes
    EXPECT_TRUE(WaitFor([&] { return closes == before + 1; })) << signal;
    EXPECT_FALSE(window.isVisible());
  }
  // The window ends with this test, so the default actions are restored and the signals end the
  // process again.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
}

TEST_F(FrameTest, AboutShowsTheVersionLine) {
  QString text;
  // The About box is modal, so trigger() does not return until it is closed. The timer fires
  // inside the box's own event loop, reads the label and closes it.
  QTimer::singleShot(50, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      if (auto* label = box->findChild<QLabel*>("aboutText")) text = label->text();
      box->close();
    }
  });
  frame_->Action(ID_APP_ABOUT)->trigger();
  EXPECT_EQ(text, "Meshboard 2.0 版");
}

TEST_F(FrameTest, StatusPaneZeroShowsTheLogEcho) {
  TestSettings().rightsMask = 0;
  SetUiThread(std::this_thread::get_id());
  MB_INFO(true, "回显测试");
  EXPECT_NE(frame_->PaneText(0).indexOf("回显测试"), -1) << frame_->PaneText(0).toStdString();
  // The echo itself still happens, but the pane shows a fixed notice in place of the text.
  TestSettings().rightsMask = 63;  // without the view right the echo says so
  MB_INFO(true, "隐藏");
  EXPECT_EQ(frame_->PaneText(0), "无权限");
}

TEST_F(FrameTest, ToolsStartProgramsAndOpenHelp) {
  // Stand-ins in the program folder record how they were started.
  auto script = [](const char* name, const char* record) {
    const fs::path path = Home() / name;
    WriteFile(path, std::string("#!/bin/sh\necho \"$#:$*\" > \"") + (Home() / record).string() + "\"\n");
    fs::permissions(path, fs::perms::owner_all);
  };
  script("Histora", "histora.rec");
  script("xdg-open", "help.rec");
  // The program folder's own copy of the help file wins over the installed one.
  const fs::path help = Home() / TestSettings().HelpFile;
  fs::create_directories(help.parent_path());
  WriteFile(help, "<p>");
  frame_->NewMap();
  frame_->Action(ID_STATISTICS)->trigger();
  frame_->Action(ID_HELP_FILE)->trigger();
  ASSERT_TRUE(WaitFor([] { return fs::exists(Home() / "histora.rec") && fs::exists(Home() / "help.rec"); }));
  // The shell creates the record file before echo fills it, so a file that exists may still be
  // empty; the extra 100 ms cover that gap.
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(ReadFile(Home() / "histora.rec"), "0:\n");  // no parameters
  EXPECT_EQ(ReadFile(Home() / "help.rec"),
            "1:" + TestSettings().programFolder + TestSettings().HelpFile + "\n");
  // The view's help command (32817) opens the same file.
  fs::remove(Home() / "help.rec");
  // The record was deleted just before, so a new one can come only from this command.
  frame_->Maps()[0]->View()->OnCommand(ID_HELP_FILE);
  ASSERT_TRUE(WaitFor([] { return fs::exists(Home() / "help.rec"); }));
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(ReadFile(Home() / "help.rec"),
            "1:" + TestSettings().programFolder + TestSettings().HelpFile + "\n");
}

TEST(LoginCommand, SetsTheStatusPanes) {
  QStringList calls;
  UserDialogs dialogs;
  // Stands in for the login dialog: it notes how it was called and sets the user as a successful
  // login would. The panes and the menu must then follow without a further call from the test.
  dialogs.login = [&](QWidget* parent, bool autoLogin) {
    calls << QStringLiteral("login parent=%1 auto=%2").arg(parent != nullptr).arg(autoLogin);
    TestSettings().userName = "alice";
    TestSettings().loginStateText = "已登录";
  };
  dialogs.userManage = [&](QWidget*) { calls << "manage"; };
  // A frame of its own, because the fixture creates its frame without any dialogs.
  CMainFrame frame(TestSettings(), dialogs);
  ASSERT_TRUE(frame.Create());
  frame.NewMap();
  TestSettings().userName.clear();
  frame.UpdateMenus();
  EXPECT_FALSE(frame.Action(ID_USER_MANAGE)->isEnabled());
  frame.Action(ID_LOGIN)->trigger();
  EXPECT_EQ(frame.PaneText(1), "alice");
  EXPECT_EQ(frame.PaneText(2), "已登录");
  EXPECT_TRUE(frame.Action(ID_USER_MANAGE)->isEnabled());
  frame.Action(ID_USER_MANAGE)->trigger();
  // Login from the menu has a parent window and is not automatic; at program start it is the
  // reverse, as the start-up test shows.
  EXPECT_EQ(calls, QStringList({"login parent=1 auto=0", "manage"}));
  MessageBoxes boxes(QMessageBox::No);
  frame.close();
  TestSettings().userName.clear();
}

TEST_F(FrameTest, SaveAsWritesAMapThatOpensAgain) {
  const fs::path copy = Home() / "demo_copy.mbd";
  const fs::path saved = Home() / "saved_as.mbd";
  fs::copy_file(CORVANE_SOURCE_DIR "/data/demo.mbd", copy, fs::copy_options::overwrite_existing);
  fs::remove(saved);
  SetMapFileChooser(
      [&](QWidget*, bool save) { return save ? QString::fromStdString(saved.string()) : QString(); });
  CChildFrame* window = frame_->OpenMap(QString::fromStdString(copy.string()));
  ASSERT_NE(window, nullptr);
  // Runs the open sequence at once instead of waiting for the delay after which a window reads its
  // map.
  window->RunOpenSequence();
  ASSERT_TRUE(window->IsLoaded());
  EXPECT_EQ(window->Document().Map().MapName(), "demo_copy");
  frame_->Action(ID_FILE_SAVE_AS)->trigger();
  SetMapFileChooser({});
  ASSERT_TRUE(fs::exists(saved));
  // After Save As the window belongs to the new file: path, map name and the first recent entry
  // all move to it.
  EXPECT_EQ(window->Path().toStdString(), saved.string());
  EXPECT_EQ(window->Document().Map().MapName(), "saved_as");
  EXPECT_EQ(frame_->RecentFiles().value(0).toStdString(), saved.string());
  CChildFrame* again = frame_->OpenMap(QString::fromStdString(copy.string()));
  ASSERT_TRUE(WaitFor([&] { return again->IsOpenFinished(); }));
  EXPECT_TRUE(again->IsLoaded());
  // The original is opened again for comparison, so the saved file must hold as many nodes as the
  // map it came from.
  EXPECT_EQ(NodesInFile(saved), again->Document().Map().NodeCount());
  // Closing with IsSaveBeforeQuit remembers the map as the last one.
  TestSettings().IsSaveBeforeQuit = 1;
  window->close();
  EXPECT_EQ(TestSettings().LastMbdFile, saved.string());
}

TEST_F(FrameTest, LogLinesOfHotKeysAndTheShowSignal) {
  LogConfig log = GetLogConfig();
  LogConfig verbose = log;
  verbose.debug = 1;
  verbose.logLevel = 0;
  // A log folder of its own, so lines written by earlier tests cannot satisfy the searches below.
  verbose.logFolder = (Home() / "hotkeylog").string() + "/";
  fs::create_directories(verbose.logFolder);
  SetLogConfig(verbose);
  // Built after the log change, because the failed hot keys are logged while the frame is created;
  // the fixture's own frame was created too early for that.
  CMainFrame frame(TestSettings(), UserDialogs{});
  ASSERT_TRUE(frame.Create());  // offscreen: no X11, no hot keys
  frame.OnShowSignal("");
  SetLogConfig(log);
  const std::string trace = GbkToUtf8(ReadFile(fs::path(verbose.logFolder) / "Trace.log"));
  EXPECT_NE(trace.find("注册热键 ATL + S 失败!"), std::string::npos) << trace;
  EXPECT_NE(trace.find("注册热键 ATL + H 失败!"), std::string::npos);
  EXPECT_NE(trace.find("收到显示信号!"), std::string::npos);
  MessageBoxes boxes(QMessageBox::No);
  frame.close();
}

TEST(StartUp, OrderLoginFrameCommandLineLastFile) {
  QSettings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Meshboard")).clear();
  const fs::path last = Home() / "last.mbd";
  WriteFile(last, MapBytes(20130208));
  AppSettings& settings = TestSettings();
  settings.IsOpenLastFile = 1;
  settings.LastMbdFile = last.string();
  {
    // The first recent file points to a map that does not exist. The block ends before the
    // application starts, so the store is written out by then.
    QSettings store(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Meshboard"));
    store.setValue("Recent File List/File1", QString::fromStdString((Home() / "deleted.mbd").string()));
  }
  QStringList order;
  UserDialogs dialogs;
  dialogs.login = [&](QWidget* parent, bool autoLogin) {
    order << QStringLiteral("login parent=%1 auto=%2").arg(parent != nullptr).arg(autoLogin);
  };
  CMeshboardApp app(TestSettings(), dialogs);
  ASSERT_TRUE(app.InitInstance({}));
  // One login call, automatic and without a parent, since the main frame does not exist at that
  // point.
  EXPECT_EQ(order, QStringList({"login parent=0 auto=1"}));
  CMainFrame* frame = app.MainFrame();
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(frame->windowTitle().startsWith(QString::fromStdString(settings.titleText)));
  // The process id marks the frame as ready for a handover from a second instance; closing sets it
  // back to 0, as checked at the end.
  EXPECT_EQ(ReadProfileInt(settings.ConfigPath(), "Main", "MainHandle", 0), getpid());
  // A new empty map from the empty command line, then the last map (the
  // first recent file is gone).
  ASSERT_EQ(frame->Maps().size(), 2);
  EXPECT_TRUE(frame->Maps()[0]->Path().isEmpty());
  EXPECT_EQ(frame->Maps()[1]->Path().toStdString(), last.string());
  EXPECT_EQ(app.Template().filterName, "MBD文件 (*.mbd)");
  frame->close();
  EXPECT_EQ(ReadProfileInt(settings.ConfigPath(), "Main", "MainHandle", -1), 0);
}

// main() saves after the application is gone: by then every map window has
// written its copy of IsShowTop back.
TEST(StartUp, MapWindowsAreGoneWithTheApplication) {
  QSettings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Meshboard")).clear();
  AppSettings& settings = TestSettings();
  // The window takes its own copy of this value. With 1 the hide command is enabled, and using it
  // makes the copy differ from the setting.
  settings.IsShowTop = 1;
  settings.IsSaveBeforeQuit = 0;
  settings.LastMbdFile.clear();
  settings.rightsMask = 0;
  {
    CMeshboardApp app(settings, UserDialogs{});
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_EQ(app.MainFrame()->Maps().size(), 1);
    CChildFrame* map = app.MainFrame()->Maps().first();
    map->RunOpenSequence();
    ASSERT_TRUE(WaitFor([&] { return map->IsOpenFinished(); }));
    ASSERT_TRUE(map->IsCommandEnabled(ID_HIDE_TOPOLOGY));
    map->OnCommand(ID_HIDE_TOPOLOGY);
    MessageBoxes boxes(QMessageBox::No);
    app.MainFrame()->close();
    // Closing the frame does not write the copy back; that happens when the application object is
    // destroyed at the end of this block. Saving the settings any earlier would store the old
    // value.
    EXPECT_EQ(settings.IsShowTop, 1) << "the window still holds its copy";
  }
  EXPECT_EQ(settings.IsShowTop, 0);
  settings.IsShowTop = 1;
}

// A Config.ini that cannot be read: the user is told before anything else
// runs, and the program goes on with the defaults.
TEST(StartUp, AnUnreadableConfigIsShownInAMessageBox) {
  QSettings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Meshboard")).clear();
  const fs::path folder = Home() / "unreadable";
  // A folder in place of the file makes reading fail for any user, even one whom file permissions
  // would not stop.
  fs::create_directories(folder / "Config.ini");
  AppSettings settings(folder.string());
  // Created before the application, since the message appears during InitInstance.
  MessageBoxes boxes;
  {
    CMeshboardApp app(settings, UserDialogs{});
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_FALSE(boxes.texts.isEmpty());
    EXPECT_EQ(boxes.captions.first(), "错误");
    EXPECT_TRUE(boxes.texts.first().startsWith("配置文件无法读取 (Is a directory): "))
        << boxes.texts.first().toStdString();
    EXPECT_TRUE(app.MainFrame()->isVisible());
    app.MainFrame()->close();
  }
  // Saving must fail as well and leave the folder in place, not replace it with a file of
  // defaults.
  EXPECT_FALSE(settings.SaveSettings());
  EXPECT_TRUE(fs::is_directory(folder / "Config.ini"));
}

}  // namespace
