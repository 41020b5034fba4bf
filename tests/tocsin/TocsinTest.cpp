// The alarm module through its five exports, in a program folder of the
// test's own, against a fake Kestrel that records OnCreate/OnSend/OnClose.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/GbkCodec.h"
#include "tocsin/Tocsin.h"

namespace fs = std::filesystem;
using namespace corvane;

namespace {

// Built on first use and kept until the process ends, since a process can have just one
// QApplication. The arguments are static because Qt goes on referring to them. A platform already
// set in the environment is kept; otherwise the tests run offscreen.
QApplication& App() {
  static int argc = 1;
  static char name[] = "tocsin_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Yields an empty string while the file does not exist, so the waits below can poll logs that the
// module has yet to create.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Waits (processing Qt events) until `done` holds or 5 s pass.
template <class F>
bool WaitFor(F done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // The test's thread is also the UI thread. Without turning the event loop here, the alarm
    // window and the sounds would get no chance to run while the test waits.
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The module's exports take GBK text while these sources are UTF-8, so Chinese arguments pass
// through here first.
std::string G(const std::string& utf8) { return Utf8ToGbk(utf8); }

// Gives each test a fresh program folder with its own fake library, Config.ini and record file.
// The process id and the test name are part of the folder's name, so neither tests nor parallel
// runs meet in one folder.
class TocsinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    folder_ = fs::temp_directory_path() / ("tocsin_test_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Tests ask for "FakeKestrel.dll", which the module maps to this lower-case name in the
    // program folder.
    fs::copy_file(FAKE_KESTREL_PATH, folder_ / "libfakekestrel.so");
    WriteFile(folder_ / "Config.ini", "[Log]\r\nDebug=1\r\nLogLevel=0\r\n");
    record_ = folder_ / "kestrel.rec";
    setenv("FAKE_KESTREL_RECORD", record_.c_str(), 1);
    unsetenv("FAKE_KESTREL_HOLD");
  }
  void TearDown() override {
    // Runs even when an assertion ended the test early, and before the folder goes, because the
    // module may still be writing there. A test that has closed the module itself loses nothing,
    // as a second close does nothing.
    AlarmClose();
    unsetenv("FAKE_KESTREL_HOLD");
    fs::remove_all(folder_);
  }
  void Create(const std::string& kestrel) { AlarmCreate(1, kestrel.c_str(), folder_.c_str()); }
  // Returns the raw bytes, so Chinese text looked up in the record must be in GBK. The two log
  // readers below convert to UTF-8 instead.
  std::string Record() const { return ReadFile(record_); }
  std::string AlarmLog() const { return GbkToUtf8(ReadFile(folder_ / "Log" / "Alarm.log")); }
  std::string TraceLog() const { return GbkToUtf8(ReadFile(folder_ / "Log" / "Trace.log")); }

  fs::path folder_;
  fs::path record_;
};

// Follows one alarm with channels 1 | 2 | 4 to its outputs. Both address lists are equal, so SMS
// and mail become a single call of type 1 + 2 = 3, and bit 4 adds the line in Alarm.log.
TEST_F(TocsinTest, SmsMailAndLogReachKestrelAndAlarmLog) {
  Create("FakeKestrel.dll");
  // Checked without waiting: the library is loaded and OnCreate called before AlarmCreate returns.
  // The "(null)" is how the fake records a null text.
  EXPECT_NE(Record().find("OnCreate|0|(null)"), std::string::npos);
  Alarm(G("网络中断: 路由器").c_str(), "", G("Ping告警").c_str(), 0, G("演示.mbd").c_str(),
        "13800000000,a@example.org", "13800000000,a@example.org", 1 | 2 | 4, 0);
  // The bar matters: the fake writes "OnSendBegin|" on entry and "OnSend|" on return, so this
  // waits for the finished call.
  ASSERT_TRUE(WaitFor([&] { return Record().find("OnSend|") != std::string::npos; }));
  const std::string expected =
      "OnSend|3|" + G("<addr>13800000000,a@example.org</addr><msg>网络中断: 路由器</msg>"
                      "<title>Ping告警</title>");
  EXPECT_NE(Record().find(expected), std::string::npos) << Record();
  ASSERT_TRUE(WaitFor([&] { return AlarmLog().find("网络中断") != std::string::npos; }));
  EXPECT_NE(AlarmLog().find("[Ping告警] 演示.mbd | 网络中断: 路由器\n"), std::string::npos) << AlarmLog();
  struct stat st {};
  ASSERT_EQ(stat((folder_ / "Log" / "Alarm.log").c_str(), &st), 0);
  // The mask keeps the permission bits alone, leaving out the file type that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the alarm log holds results: the owner's alone";
  AlarmClose();
  EXPECT_NE(Record().find("OnClose"), std::string::npos);
}

TEST_F(TocsinTest, LogOnlyChannelNeverCallsKestrel) {
  Create("FakeKestrel.dll");
  Alarm(G("恢复").c_str(), nullptr, G("Ping告警").c_str(), 0, nullptr, nullptr, nullptr, 4, 1);
  ASSERT_TRUE(WaitFor([&] { return AlarmLog().find("恢复") != std::string::npos; }));
  // Close drains the queue first, so a send still pending would be in the record by the time it is
  // read.
  AlarmClose();
  EXPECT_EQ(Record().find("OnSend"), std::string::npos);
}

TEST_F(TocsinTest, AlarmReturnsWhileAChannelIsBusy) {
  // Created before the module starts, so that the very first OnSend finds it and blocks.
  WriteFile(folder_ / "hold", "");
  setenv("FAKE_KESTREL_HOLD", (folder_ / "hold").c_str(), 1);
  WriteFile(folder_ / "a.wav", "RIFF");  // a sound that plays (or fails) on the UI thread
  Create("FakeKestrel.dll");
  // Each alarm uses Kestrel (1), the log (4) and the window (8) as well as a sound, so a call that
  // waited for any of them in this thread could hang here while OnSend is held.
  for (int i = 0; i < 3; ++i) {
    std::string text = "alarm " + std::to_string(i);
    Alarm(text.c_str(), "a.wav", "Ping", 0, "m", "139", "139", 1 | 4 | 8, 3);
  }
  // All three calls came back while the first OnSend is still held.
  ASSERT_TRUE(WaitFor([&] { return Record().find("OnSendBegin") != std::string::npos; }));
  // The first send has begun but not returned, which shows that the three calls above did not wait
  // for it.
  EXPECT_EQ(Record().find("OnSend|"), std::string::npos);
  fs::remove(folder_ / "hold");
  ASSERT_TRUE(WaitFor([&] { return AlarmLog().find("alarm 2") != std::string::npos; }));
  AlarmClose();
  const std::string rec = Record();
  // Alarms go out in the order they were posted, so the line of alarm 0 stands before that of
  // alarm 2. The record is read after the close, when the queue is empty and no more lines can
  // come.
  auto a0 = rec.find("OnSend|1|<addr>139</addr><msg>alarm 0");
  auto a2 = rec.find("OnSend|1|<addr>139</addr><msg>alarm 2");
  ASSERT_NE(a0, std::string::npos) << rec;
  ASSERT_NE(a2, std::string::npos) << rec;
  EXPECT_LT(a0, a2);
}

// Covers two ways of failing to load: no file at all for "Missing.dll", and a file that is not a
// library for "Broken.dll". In both cases the alarm must still reach its log.
TEST_F(TocsinTest, MissingOrBrokenKestrelIsLoggedAndAlarmsStillWork) {
  WriteFile(folder_ / "libbroken.so", "this is a text file, not a library\n");
  for (const char* name : {"Missing.dll", "Broken.dll"}) {
    Create(name);
    Alarm("x", "", "Ping", 0, "m", "139", "139", 1 | 2 | 4, 0);
    AlarmOptions();  // nothing to show without Kestrel
    ASSERT_TRUE(WaitFor([&] { return AlarmLog().find("| x") != std::string::npos; })) << name;
    AlarmClose();
    // Otherwise the line of the first round would satisfy the second round's wait before its own
    // alarm had been written. Trace.log stays, as both failures are looked up in it after the
    // loop.
    fs::remove(folder_ / "Log" / "Alarm.log");
  }
  const std::string trace = TraceLog();
  EXPECT_NE(trace.find("加载通知接口库失败: " + (folder_ / "libmissing.so").string()), std::string::npos)
      << trace;
  EXPECT_NE(trace.find("加载通知接口库失败: " + (folder_ / "libbroken.so").string()), std::string::npos)
      << trace;
}

TEST_F(TocsinTest, AlarmWindowListsNewestFirstAndClears) {
  Create("FakeKestrel.dll");
  Alarm(G("第一").c_str(), "", G("Ping告警").c_str(), 0, G("甲").c_str(), nullptr, nullptr, 8, 0);
  Alarm(G("第二").c_str(), "", G("Snmp告警").c_str(), 0, G("乙").c_str(), nullptr, nullptr, 8, 0);
  QTreeWidget* list = nullptr;
  // The window belongs to the module, so the test finds it by object name among the top-level
  // widgets. It waits for both rows, since the window can be visible before the second alarm has
  // been added.
  ASSERT_TRUE(WaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "AlarmWindow" && w->isVisible()) list = w->findChild<QTreeWidget*>();
    }
    return list != nullptr && list->topLevelItemCount() == 2;
  }));
  // Column 2 is the title, column 3 the map name and column 4 the text. Row 0 is the alarm posted
  // last.
  EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Snmp告警"));
  EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("乙"));
  EXPECT_EQ(list->topLevelItem(0)->text(4), QStringLiteral("第二"));
  EXPECT_EQ(list->topLevelItem(1)->text(4), QStringLiteral("第一"));
  // click() runs the connected slot before it returns, so the count can be checked at once.
  list->window()->findChild<QPushButton*>("clearButton")->click();
  EXPECT_EQ(list->topLevelItemCount(), 0);
  AlarmClose();
  EXPECT_EQ(Record().find("OnSend"), std::string::npos);
}

// Rows by kind with their colours, wholly on the screen and wide enough for
// the text; "确认" greys the selected row, keeps it and logs "已确认".
TEST_F(TocsinTest, AlarmWindowKindsAndAcknowledgement) {
  Create("FakeKestrel.dll");
  const std::string down = "Ping: 2026-12-18 10:00:00 | 192.0.2.1 (核心交换机): 网络中断";
  const std::string back = "Ping: 2026-12-18 10:01:00 | 192.0.2.1 (核心交换机): 网络恢复连通";
  const std::string slow = "Ping: 2026-12-18 10:02:00 | 192.0.2.7 (a): 网络较慢 平均RTT: 900 ms";
  // Bit 8 fills the window and bit 4 writes the log lines that the end of the test searches.
  for (const std::string& text : {down, back, slow})
    Alarm(G(text).c_str(), "", G("Ping告警").c_str(), 0, G("甲").c_str(), nullptr, nullptr, 8 | 4, 0);
  QTreeWidget* list = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "AlarmWindow" && w->isVisible()) list = w->findChild<QTreeWidget*>();
    }
    return list != nullptr && list->topLevelItemCount() == 3;
  }));
  // In window order, newest first: slow, recovered, down, the reverse of the posting order. Red
  // and green are enough to tell the three tints apart.
  struct Row {
    const char* kind;
    int red, green;  // of the background
  } rows[] = {{"较慢", 0xFF, 0xEB}, {"恢复", 0xD4, 0xF5}, {"中断", 0xFF, 0xD6}};
  for (int i = 0; i < 3; ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    EXPECT_EQ(item->text(1), QString::fromUtf8(rows[i].kind)) << i;
    EXPECT_EQ(item->background(4).color().red(), rows[i].red) << i;
    EXPECT_EQ(item->background(4).color().green(), rows[i].green) << i;
    EXPECT_EQ(item->toolTip(4), item->text(4));
  }
  QWidget* window = list->window();
  // The available geometry leaves out panels and docks, so the window may not lie under them
  // either.
  const QRect screen = window->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(window->geometry())) << "wholly on the screen";
  // The room for a text is the viewport's width less the position where column 4 begins. It must
  // be at least as wide as the text drawn in the list's font.
  for (const std::string& text : {down, slow})  // the first one and the newest one
    EXPECT_GE(list->viewport()->width() - list->columnViewportPosition(4),
              list->fontMetrics().horizontalAdvance(QString::fromStdString(text)))
        << "the whole text shows: " << text;

  list->topLevelItem(2)->setSelected(true);  // the down alarm
  window->findChild<QPushButton*>("acknowledgeButton")->click();
  EXPECT_EQ(list->topLevelItemCount(), 3) << "kept";
  EXPECT_TRUE(list->topLevelItem(2)->toolTip(1).startsWith(QStringLiteral("已确认 ")));
  EXPECT_FALSE(list->topLevelItem(1)->toolTip(1).startsWith(QStringLiteral("已确认 ")));
  // An acknowledged row loses the background of its kind, so its brush has no style any more.
  EXPECT_EQ(list->topLevelItem(2)->background(4).style(), Qt::NoBrush) << "greyed";
  AlarmClose();
  const std::string log = AlarmLog();
  EXPECT_NE(log.find("已确认 "), std::string::npos) << log;
  // The search starts at the acknowledgement mark, because the same text already stands earlier in
  // the log as the ordinary alarm line. In the same way, the recovery may appear before the mark
  // but not after it.
  EXPECT_NE(log.find("网络中断", log.find("已确认 ")), std::string::npos) << log;
  EXPECT_EQ(log.find("网络恢复连通", log.find("已确认 ")), std::string::npos) << "only the selected row";
}

// The 查看 menu's "告警信息" reopens the window, also before any alarm and
// after it was closed; the rows stay.
TEST_F(TocsinTest, AlarmShowWindowReopensIt) {
  Create("FakeKestrel.dll");
  // Looks the window up afresh on each call. The cast gives both returns the same type, which a
  // lambda without a declared return type needs.
  auto visibleWindow = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "AlarmWindow" && w->isVisible()) return w;
    return static_cast<QWidget*>(nullptr);
  };
  AlarmShowWindow();
  ASSERT_TRUE(WaitFor([&] { return visibleWindow() != nullptr; })) << "with no alarm yet";
  Alarm(G("第一").c_str(), "", G("Ping告警").c_str(), 0, G("甲").c_str(), nullptr, nullptr, 8, 0);
  ASSERT_TRUE(WaitFor([&] {
    QWidget* w = visibleWindow();
    return w != nullptr && w->findChild<QTreeWidget*>()->topLevelItemCount() == 1;
  }));
  QWidget* window = visibleWindow();
  window->hide();
  // Closed at once again whenever an alarm shows it: nobody looks.
  struct Hider : QObject {
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show) QMetaObject::invokeMethod(o, [o] { static_cast<QWidget*>(o)->hide(); }, Qt::QueuedConnection);
      return false;
    }
  } hider;
  window->installEventFilter(&hider);
  // The two alarms are counted from this value, so the check does not depend on whether the first
  // alarm was taken as seen.
  const int before = AlarmUnseenCount();
  for (const char* text : {"第二", "第三"})
    Alarm(G(text).c_str(), "", G("Ping告警").c_str(), 0, G("甲").c_str(), nullptr, nullptr, 8, 0);
  ASSERT_TRUE(WaitFor([&] { return AlarmUnseenCount() == before + 2; })) << AlarmUnseenCount();
  // With the filter still in place, the reopened window would be hidden again at once.
  window->removeEventFilter(&hider);
  AlarmShowWindow();
  ASSERT_TRUE(WaitFor([&] { return visibleWindow() != nullptr; }));
  // One row from before the window was hidden and two that came while nobody looked.
  EXPECT_EQ(visibleWindow()->findChild<QTreeWidget*>()->topLevelItemCount(), 3);
  EXPECT_EQ(AlarmUnseenCount(), 0) << "reopening shows them";
  AlarmClose();
  EXPECT_EQ(AlarmUnseenCount(), 0);
}

TEST_F(TocsinTest, BadSoundFilesAreLoggedNotFatal) {
  WriteFile(folder_ / "not_a_sound.mp3", "plain text\n");
  Create("FakeKestrel.dll");
  // Channels 0 leaves the sound as the alarm's one effect. The bare name is looked up in the
  // program folder, while the absolute path of the next alarm is used as it stands.
  Alarm("a", "missing.mp3", "播放", 0, nullptr, nullptr, nullptr, 0, 1);
  Alarm("b", (folder_ / "not_a_sound.mp3").c_str(), "播放", 0, nullptr, nullptr, nullptr, 0, 2);
  // What the second file leaves in the trace depends on the machine: without an audio device that
  // is reported, and with one the plain text fails to play. Either message will do, but the
  // missing file must be reported in both cases.
  ASSERT_TRUE(WaitFor([&] {
    const std::string t = TraceLog();
    return t.find("声音文件不存在: " + (folder_ / "missing.mp3").string()) != std::string::npos &&
           (t.find("没有音频输出设备") != std::string::npos || t.find("播放声音失败") != std::string::npos);
  })) << TraceLog();
  AlarmClose();
}

TEST_F(TocsinTest, IsNotifyReadsConfig) {
  Create("FakeKestrel.dll");
  // The Config.ini from SetUp has no IsNotifyInterface, so this is the default.
  EXPECT_EQ(AlarmIsNotify(), 1);
  WriteFile(folder_ / "Config.ini", "[Meshboard]\r\nIsNotifyInterface=0\r\n");
  // The file was rewritten with the module running, so the setting is read anew at each call and
  // not kept from AlarmCreate.
  EXPECT_EQ(AlarmIsNotify(), 0);
  AlarmOptions();
  EXPECT_NE(Record().find("OnOptions"), std::string::npos);
}

// No AlarmCreate has run, so the alarm is dropped although its channels 4 | 8 ask for a log line
// and a window. Closing twice, and once more in TearDown, must be harmless too.
TEST_F(TocsinTest, CallsOutsideCreateAndCloseDoNothing) {
  Alarm("early", "", "Ping", 0, nullptr, nullptr, nullptr, 4 | 8, 0);
  AlarmClose();
  AlarmClose();
  EXPECT_FALSE(fs::exists(folder_ / "Log" / "Alarm.log"));
}

}  // namespace
