// The node dialog, the options dialog and the node commands as a user meets
// them, with the prompts answered by the test and a program folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "UiTestSupport.h"
#include "dialogs/ui/FolderChooser.h"
#include "dialogs/ui/LinkLabel.h"
#include "dialogs/ui/NodeCommandsUi.h"
#include "dialogs/ui/NodeInfoDlg.h"
#include "dialogs/ui/NodeInfoPages.h"
#include "dialogs/ui/OptionsDlg.h"
#include "engine/MonitoredMap.h"
#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/ProgramFolder.h"
#include "foundation/Rights.h"
#include "map/NodePictures.h"
#include "map/ui/view/MeshboardView.h"
#include "map/ui/view/ViewPrompts.h"

namespace fs = std::filesystem;

namespace corvane {
namespace {

using corvane::test::WaitFor;

class DialogsUiTest : public ::testing::Test {
 protected:
  // Runs once for each suite, and the node command fixture below inherits it, so the test on qApp
  // keeps the process to a single QApplication.
  static void SetUpTestSuite() {
    if (qApp == nullptr) {
      // QApplication keeps references to argc and argv for as long as it lives, so they are
      // static. The application itself is left alive until the process ends.
      static int argc = 1;
      static char name[] = "dialogs_ui_test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
    SetUiThread(std::this_thread::get_id());
  }
  void SetUp() override {
    // The test name is part of the folder, so tests in one process do not meet each other's files.
    home_ = fs::temp_directory_path() / ("dialogs_ui_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home_);
    settings_ = std::make_unique<AppSettings>(home_.string() + "/");
    // No real prompt may open, because a modal box would block the run. Information and warning
    // texts are collected, questions are answered with Yes, and the save prompt returns an empty
    // name. The open prompt reads chosenFile_ when it is called, so a test can change the file
    // between two clicks.
    ViewPrompts p;
    p.information = [this](QWidget*, const QString& t) { messages_ << t; };
    p.warning = [this](QWidget*, const QString& t) { warnings_ << t; };
    p.question = [](QWidget*, const QString&) { return true; };
    p.openFile = [this](QWidget*, const QString&, const QString&) { return chosenFile_; };
    p.saveFile = [](QWidget*, const QString&) { return QString(); };
    SetViewPrompts(std::move(p));
    SetLogEchoForTest();
    // No name service: the lookup thread gets a stand-in.
    SetNodeLookup([](const std::string&, int) {
      return LookupLines{"域名解析:", "响应时间:0 ms", "IP属地:"};
    });
  }
  // The prompts and the echo hook hold a pointer to this fixture, so they must be replaced before
  // it is destroyed.
  void TearDown() override {
    SetViewPrompts(DefaultViewPrompts());
    SetNodeLookup({});
    SetStatusEchoHook({});
    fs::remove_all(home_);
  }
  void SetLogEchoForTest() {
    SetStatusEchoHook([this](const std::string& text) { echoes_.push_back(text); });
  }
  // Children are found by object name, so the tests depend on the names that the dialogs give
  // their widgets. In the options dialog many of these names are the settings keys.
  template <class T>
  static T* Child(QWidget* w, const char* name) {
    T* child = w->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // An empty address gives a count of 0, so the record has no address at all rather than one blank
  // slot.
  static HOSTINFO Node(const std::string& name, const std::string& addr) {
    HOSTINFO h = ZeroHostInfo();
    SetText(h.szName, name);
    SetText(h.addr[0].szAddr, addr);
    h.nAddrCount = addr.empty() ? 0 : 1;
    return h;
  }
  std::string Folder() const { return settings_->programFolder; }

  fs::path home_;
  std::unique_ptr<AppSettings> settings_;
  QStringList messages_, warnings_;
  QString chosenFile_;
  std::vector<std::string> echoes_;
};

TEST_F(DialogsUiTest, NodeDialogTabsTitlesAndAddDefaults) {
  CNodeInfoDlg edit(Node("core", "192.0.2.1"), false, *settings_);
  EXPECT_EQ(edit.windowTitle(), "节点信息");
  const QStringList expected = {"基本信息", "设备信息", "网络监测", "SNMP监测", "SNMP"};
  ASSERT_EQ(edit.Tabs()->count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(edit.Tabs()->tabText(i), expected[i]);
  EXPECT_EQ(edit.Tabs()->currentIndex(), 0);

  CNodeInfoDlg add(Node("", ""), true, *settings_);
  EXPECT_EQ(add.windowTitle(), "添加节点");
  // With neither a name nor an address the basic page would refuse, and the defaults could not be
  // read back.
  Child<QLineEdit>(&add, "name")->setText("new");
  ASSERT_TRUE(add.ReadBackPages());
  EXPECT_EQ(add.Record().nType, kNodeTypeDefaultIcon);
  EXPECT_EQ(GetText(add.Record().szIconName), "默认");
}

TEST_F(DialogsUiTest, NodeDialogOkRefusesAndStores) {
  CNodeInfoDlg dlg(Node("core", "192.0.2.1"), true, *settings_);
  auto* addresses = Child<QLineEdit>(&dlg, "addresses");
  addresses->setText("1,2,3,4,5,6,7,8,9");
  dlg.accept();
  // A dialog that was never closed has the result 0, which is Rejected, so this shows that
  // accept() did not go through.
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(messages_.value(0), "最多只能输入8个地址!");
  EXPECT_EQ(AddrCount(dlg.Record()), 1) << "a refused OK keeps the record";

  addresses->setText(" 192.0.2.5 ， 192.0.2.6 ");
  // The widgets are numbered from 1 and the record's array from 0: monitorOid1 and monitorCond1_1
  // belong to snmpMon[0].
  Child<QLineEdit>(&dlg, "monitorOid1")->setText("1.3.6.1");
  Child<QLineEdit>(&dlg, "monitorOid3")->setText("1.3.6.1");
  // The checks read the first message, so the one from the earlier refusal has to go.
  messages_.clear();
  EXPECT_FALSE(dlg.ReadBackPages());
  EXPECT_EQ(messages_.value(0), "Oid不能重复");
  Child<QLineEdit>(&dlg, "monitorOid3")->setText("1.3.6.3");
  Child<QRadioButton>(&dlg, "monitorCond1_1")->setChecked(true);
  Child<QLineEdit>(&dlg, "deviceNo")->setText("SN-7");
  Child<QLineEdit>(&dlg, "community")->setText("public");
  ASSERT_TRUE(dlg.ReadBackPages());
  const HOSTINFO& r = dlg.Record();
  EXPECT_EQ(AddrCount(r), 2);
  EXPECT_EQ(GetText(r.addr[1].szAddr), "192.0.2.6");
  EXPECT_EQ(r.snmpMon[0].nCond, '<');
  EXPECT_EQ(GetText(r.szDeviceNo), "SN-7");
  EXPECT_EQ(GetText(r.szCommunity), "public");
  // The test never touched the port box. The record came in with 0, the page showed 80, and
  // reading back stores what was shown.
  EXPECT_EQ(r.nTcpPort, 80) << "port 0 is shown and stored as 80";
}

TEST_F(DialogsUiTest, NetworkPagePortAndAlarmHint) {
  HOSTINFO h = Node("n", "192.0.2.1");
  h.bTcpCheck = 0;
  CNodeInfoDlg dlg(h, false, *settings_);
  auto* port = Child<QLineEdit>(&dlg, "port");
  EXPECT_EQ(port->text(), "80");
  EXPECT_FALSE(port->isEnabled());
  // Choosing TCP is what unlocks the port box; until then its 80 is only shown.
  Child<QRadioButton>(&dlg, "tcp")->setChecked(true);
  EXPECT_TRUE(port->isEnabled());
  auto* alarm = Child<QLineEdit>(&dlg, "alarmAddresses");
  EXPECT_TRUE(alarm->text().startsWith("格式如: "));
  EXPECT_EQ(alarm->palette().color(QPalette::Text), QColor(0xC3, 0xC3, 0xC3));
  port->setText("65535");
  EXPECT_FALSE(dlg.ReadBackPages());
  EXPECT_EQ(messages_.value(0), "请输入一个介于 1 和 65534 之间的整数。");
  port->setText("8080");
  ASSERT_TRUE(dlg.ReadBackPages());
  EXPECT_EQ(dlg.Record().nTcpPort, 8080);
  EXPECT_EQ(dlg.Record().bTcpCheck, 1);
  // The grey example is real text in the box, so the read-back has to recognise it. Otherwise it
  // would be stored as an address.
  EXPECT_EQ(GetText(dlg.Record().szAlarmAddr), "") << "the hint is stored as empty";
  dlg.show();
  alarm->setFocus();
  QApplication::processEvents();
  // setFocus alone brings no focus event while the window is not active, so the event is sent by
  // hand. The page reacts by clearing the hint for typing.
  QFocusEvent focus(QEvent::FocusIn);
  QApplication::sendEvent(alarm, &focus);
  EXPECT_TRUE(alarm->text().isEmpty());
}

// The basic page's lookup runs on its own thread and lands in the three lines.
TEST_F(DialogsUiTest, LookupFillsTheLinesAndIsJoined) {
  // Atomic, because the lookup callback runs on the dialog's thread for it while the test reads
  // the count here.
  std::atomic<int> calls{0};
  SetNodeLookup([&](const std::string& text, int rtt) {
    ++calls;
    return LookupLines{"域名解析:" + text, "响应时间:" + std::to_string(rtt) + " ms", "IP属地:测试网"};
  });
  HOSTINFO h = Node("n", "192.0.2.1");
  // The stored response time is handed to the lookup as its second argument and comes back in the
  // rtt line as 7 ms.
  h.nRtt = 7;
  auto dlg = std::make_unique<CNodeInfoDlg>(h, false, *settings_);
  auto* location = Child<QLineEdit>(dlg.get(), "location");
  ASSERT_TRUE(WaitFor([&] { return !location->text().isEmpty(); }));
  EXPECT_EQ(location->text(), "IP属地:测试网");
  EXPECT_EQ(Child<QLineEdit>(dlg.get(), "rtt")->text(), "响应时间:7 ms");
  // Destroying the dialog joins its lookup thread, so the count read next is final.
  dlg.reset();
  EXPECT_EQ(calls, 1);
  CNodeInfoDlg add(h, true, *settings_);
  QApplication::processEvents();
  // That something does not happen cannot be waited for, so this gives a wrongly started lookup
  // time to be counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  QApplication::processEvents();
  EXPECT_EQ(calls, 1) << "no lookup while adding";
}

TEST_F(DialogsUiTest, CustomIconConversionAndTheRightToDelete) {
  const std::string notPicture = (home_ / "note.jpg").string();
  // The name ends in .jpg but the content is text, so the conversion has to fail on the content.
  std::ofstream(notPicture) << "not a picture";
  CNodeInfoDlg dlg(Node("n", "192.0.2.1"), true, *settings_);
  auto* custom = Child<QCheckBox>(&dlg, "customIcon");
  chosenFile_ = QString::fromStdString(notPicture);
  // click() behaves like the user: ticking the box opens the file prompt, which answers with
  // chosenFile_.
  custom->click();
  EXPECT_EQ(warnings_.value(0), "加载图片失败!");
  ASSERT_TRUE(dlg.ReadBackPages());
  // The box stays ticked after the failed load, yet the stored number is 0, so the record never
  // points to a bitmap that was not made.
  EXPECT_EQ(dlg.Record().nCustomIcon, 0);

  custom->click();  // untick
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  const std::string bmp = (home_ / "pic.bmp").string();
  ASSERT_TRUE(image.save(QString::fromStdString(bmp), "BMP"));
  chosenFile_ = QString::fromStdString(bmp);
  custom->click();
  ASSERT_TRUE(dlg.ReadBackPages());
  const int number = dlg.Record().nCustomIcon;
  ASSERT_NE(number, 0);
  // The record holds only the number; the path of the bitmap is worked out from it and the program
  // folder.
  const std::string file = CustomIconPath(number, Folder());
  EXPECT_TRUE(fs::exists(file));
  // A custom icon takes the place of the named one, so the choice of icon is locked while the box
  // is ticked.
  EXPECT_FALSE(Child<QWidget>(&dlg, "icon")->isEnabled());

  // The dialog was built with a reference to these settings, so the changed right counts from the
  // next click. Unticking then leaves the bitmap on disk.
  settings_->rightsMask = kDenyModifyNode;
  custom->click();
  EXPECT_TRUE(fs::exists(file)) << "without the modify right the bitmap stays";
  chosenFile_ = QString::fromStdString(bmp);
  custom->click();
  ASSERT_TRUE(dlg.ReadBackPages());
  const std::string second = CustomIconPath(dlg.Record().nCustomIcon, Folder());
  // With the right back, unticking deletes the bitmap that was made by the second tick.
  settings_->rightsMask = 0;
  custom->click();
  EXPECT_FALSE(fs::exists(second));
}

TEST_F(DialogsUiTest, DevicePictureIsCopiedIntoPicUnderASafeName) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::blue);
  const std::string jpg = (home_ / "photo.jpg").string();
  ASSERT_TRUE(image.save(QString::fromStdString(jpg), "JPEG"));
  HOSTINFO h = Node("../../x", "192.0.2.1");
  h.nId = 301;
  CNodeInfoDlg dlg(h, false, *settings_);
  chosenFile_ = QString::fromStdString(jpg);
  // The copy is made on choosing the picture, before any OK, and the box then shows the path of
  // the copy.
  Child<QPushButton>(&dlg, "browsePicture")->click();
  const QString target = Child<QLineEdit>(&dlg, "picture")->text();
  EXPECT_EQ(fs::path(target.toStdString()).parent_path(), fs::path(Folder() + "pic"));
  EXPECT_TRUE(fs::exists(target.toStdString()));
  // Taken literally, pic/../../x.jpg would be one folder above home_, so that is where a stray
  // copy is looked for.
  EXPECT_FALSE(fs::exists(home_.parent_path() / "x.jpg"));
}

// A fifth page from the factory takes part in OK after the device page.
TEST_F(DialogsUiTest, FifthPageFactoryReadsBackInItsTurn) {
  // Stands in for the SNMP page. It notes the device number in the record it is handed and then
  // refuses, which shows both the order of the pages and what a refusal leaves behind.
  struct RefusingPage : QWidget, NodeDialogPage {
    explicit RefusingPage(QWidget* p) : QWidget(p) {}
    bool ReadBack(HOSTINFO& r) override {
      sawDeviceNo = GetText(r.szDeviceNo);
      return false;
    }
    std::string sawDeviceNo;
  };
  // Set by the factory while the dialog is being built. The page is a child widget and goes with
  // the dialog, so use this pointer only while dlg exists.
  RefusingPage* page = nullptr;
  CNodeInfoDlg dlg(
      Node("n", "192.0.2.1"), false, *settings_, nullptr,
      [&](const HOSTINFO&, AppSettings&, QWidget* parent) { return page = new RefusingPage(parent); });
  Child<QLineEdit>(&dlg, "deviceNo")->setText("D1");
  Child<QLineEdit>(&dlg, "port")->setText("70000");  // the network page comes after: never asked
  EXPECT_FALSE(dlg.ReadBackPages());
  EXPECT_EQ(page->sawDeviceNo, "D1");
  EXPECT_TRUE(messages_.isEmpty());
  // The page saw D1 in the record it was handed, but the dialog's record is still empty. The pages
  // write into a working copy, which replaces the record only when all of them accept.
  EXPECT_EQ(GetText(dlg.Record().szDeviceNo), "");
}

// Keeps a copy of each alarm call instead of sounding it. It is passed by pointer, so declare it
// before the dialog that uses it.
class Recorder : public AlarmModule {
 public:
  void Alarm(const AlarmCall& call) override { calls.push_back(call); }
  std::vector<AlarmCall> calls;
};

TEST_F(DialogsUiTest, OptionsDialogPagesRefusalsAndSave) {
  Recorder alarms;
  COptionsDlg dlg(*settings_, &alarms);
  EXPECT_EQ(dlg.windowTitle(), "选项设置");
  const QStringList tabs = {"路由", "检测", "SNMP", "告警", "记录", "系统"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dlg.Tabs()->tabText(i), tabs[i]);

  Child<QLineEdit>(&dlg, "RTTFlag")->setText("0");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  // The refusal also brings the tab with the bad box to the front.
  EXPECT_EQ(dlg.Tabs()->tabText(dlg.Tabs()->currentIndex()), "检测");
  EXPECT_EQ(warnings_.value(0), "请输入一个介于 1 和 10000 之间的整数。");
  // The settings file does not exist in the fresh folder, so its absence proves that the refused
  // OK wrote nothing.
  EXPECT_FALSE(fs::exists(settings_->ConfigPath())) << "nothing saved";

  Child<QLineEdit>(&dlg, "RTTFlag")->setText("250");
  Child<QLineEdit>(&dlg, "LostRateFlag")->setText("0");
  Child<QLineEdit>(&dlg, "NetOutTimes")->setText("10");
  Child<QLineEdit>(&dlg, "PingPackets")->setText("5");
  Child<QRadioButton>(&dlg, "icon48")->click();
  Child<QCheckBox>(&dlg, "alertType1")->setChecked(true);
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Both notices come from the same OK: the icon size changed to 48, and SMS was not on before.
  EXPECT_EQ(messages_, (QStringList{"您必须重启 Corvane 才能使配置生效!",
                                    "选择了短信告警，需要重新起动 Corvane 才能生效!"}));
  // A second settings object reads the file from disk, so these checks cover the saving and not
  // just the values in memory.
  AppSettings reread(Folder());
  EXPECT_EQ(reread.RTTFlag, 250);
  EXPECT_EQ(reread.LostRateFlag, 0);
  // Typed as 10 but lowered to the 5 of PingPackets, and it is the lowered value that reaches the
  // file.
  EXPECT_EQ(reread.NetOutTimes, 5);
  EXPECT_EQ(reread.IconX, 48);
  // 9 is the 8 that was already on plus the 1 from the newly ticked SMS box.
  EXPECT_EQ(reread.AlertType, 9);
}

TEST_F(DialogsUiTest, OptionsAlarmPageRulesAndSoundTests) {
  Recorder alarms;
  // These must be set before the dialog is built, as it takes its ticks from the settings.
  settings_->IsAlert = 0;
  settings_->IsAlertSnmp = 1;
  COptionsDlg dlg(*settings_, &alarms);
  auto* alert = Child<QCheckBox>(&dlg, "IsAlert");
  auto* snmp = Child<QCheckBox>(&dlg, "IsAlertSnmp");
  auto* netOut = Child<QCheckBox>(&dlg, "IsAlertPingNetOut");
  auto* slow = Child<QCheckBox>(&dlg, "IsAlertPingSlow");
  // Disabled is not the same as cleared: the tick stays visible and becomes usable again when the
  // main switch goes on.
  EXPECT_FALSE(snmp->isEnabled());
  EXPECT_TRUE(snmp->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(&dlg, "IsAlertPingRecover")->isEnabled());
  alert->click();
  EXPECT_TRUE(snmp->isEnabled());
  // click() also sends the clicked signal, as a user's click would, while setChecked() does not.
  slow->click();
  EXPECT_TRUE(netOut->isChecked());
  netOut->click();
  EXPECT_FALSE(slow->isChecked());

  Child<QLineEdit>(&dlg, "MidFileForLostRate")->setText("lost.wav");
  // The play buttons count from 0, so play2 is the third row. It plays the name now in the box,
  // before any OK has stored it.
  Child<QPushButton>(&dlg, "play2")->click();
  ASSERT_EQ(alarms.calls.size(), 1u);
  EXPECT_EQ(alarms.calls[0].text, "播放丢包率较大告警声音: lost.wav");
  EXPECT_EQ(alarms.calls[0].title, "播放");
  EXPECT_EQ(alarms.calls[0].channels, 8);
}

// ---- node commands on a real view ----

class NodeCommandsUiTest : public DialogsUiTest {
 protected:
  // The base set-up has to run first, since the map takes its settings from it.
  void SetUp() override {
    DialogsUiTest::SetUp();
    doc_ = std::make_unique<MonitoredMap>(*settings_);
    view_ = std::make_unique<CMeshboardView>(doc_->Engine());
    // A stand-in terminal that records its arguments, one per line.
    script_ = (home_ / "record-args").string();
    args_ = (home_ / "args.txt").string();
    // The script writes to a .tmp file and renames it at the end, so a test that sees args.txt
    // sees it complete.
    std::ofstream(script_) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " << args_ << ".tmp\nmv "
                           << args_ << ".tmp " << args_ << "\n";
    fs::permissions(script_, fs::perms::owner_all);
    // The command is split into the program and its first argument, so "-e" appears in front of
    // the tool in the recorded list. In the remote desktop command ADDRESS and PORT are
    // placeholders that are filled in.
    settings_->TerminalCommand = script_ + " -e";
    settings_->RdpCommand = script_ + " /v:ADDRESS:PORT";
    settings_->rightsMask = 0;
  }
  // Takes things down in reverse order: the view uses the map's engine, and the map uses the
  // settings that the base class owns.
  void TearDown() override {
    view_.reset();
    doc_.reset();
    DialogsUiTest::TearDown();
  }
  // Waits for the file and then removes it, so the next command cannot be checked against old
  // arguments. An empty list means that nothing was started in time.
  QStringList RecordedArgs() {
    if (!WaitFor([&] { return fs::exists(args_); })) return {};
    std::ifstream in(args_);
    QStringList out;
    for (std::string line; std::getline(in, line);) out << QString::fromStdString(line);
    fs::remove(args_);
    return out;
  }
  // Puts the node straight into the map, with no dialog and no check of the address.
  NodePtr AddNode(const std::string& addr) {
    HOSTINFO h = Node("n" + addr, addr);
    return doc_->Map().AddNodeRecord(h);
  }
  // Answers the next node dialog: sets the name and presses OK.
  void AnswerNodeDialog(const QString& name, HOSTINFO* seen = nullptr) {
    // Call this before the command: the command blocks inside the modal dialog, and the timer
    // fires in that dialog's own event loop. The name is copied into the lambda, but seen is a
    // pointer and must stay valid until then.
    QTimer::singleShot(20, [name, seen] {
      auto* dlg = qobject_cast<CNodeInfoDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      // Copied before anything is typed, so it shows what the dialog opened with.
      if (seen) *seen = dlg->Record();
      if (!name.isEmpty()) dlg->findChild<QLineEdit*>("name")->setText(name);
      dlg->accept();
    });
  }
  std::unique_ptr<MonitoredMap> doc_;
  std::unique_ptr<CMeshboardView> view_;
  std::string script_, args_;
};

TEST_F(NodeCommandsUiTest, OutsideToolsGetTheirArgumentVectors) {
  const NodePtr node = AddNode("192.0.2.9");
  // The record gives no port for these tools, so the usual 23 for telnet and 3389 for remote
  // desktop are filled in.
  RunNodeCommand(*view_, *doc_, ID_NODE_TELNET, node, {});
  EXPECT_EQ(RecordedArgs(), (QStringList{"-e", "telnet", "192.0.2.9", "23"}));
  RunNodeCommand(*view_, *doc_, ID_NODE_PING_TEST, node, {});
  EXPECT_EQ(RecordedArgs(), (QStringList{"-e", "ping", "192.0.2.9"}));
  RunNodeCommand(*view_, *doc_, ID_NODE_REMOTE_DESKTOP, node, {});
  EXPECT_EQ(RecordedArgs(), (QStringList{"/v:192.0.2.9:3389"}));

  // An address that begins with a dash would be taken as an option by the program it is handed to.
  // It is no host name, so the command must stop with a message.
  const NodePtr bad = AddNode("-oProxyCommand=x");
  RunNodeCommand(*view_, *doc_, ID_NODE_TELNET, bad, {});
  ASSERT_FALSE(echoes_.empty());
  // rfind with position 0 matches only at the start, which makes this a prefix test; the message
  // goes on after the fixed words.
  EXPECT_EQ(echoes_.back().rfind("节点地址不是有效的主机名或IPv4地址", 0), 0u) << echoes_.back();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(args_)) << "nothing started";
  RunNodeCommand(*view_, *doc_, ID_NODE_PING_TEST, nullptr, {});
  EXPECT_EQ(echoes_.back(), "请先选择节点");
}

TEST_F(NodeCommandsUiTest, AddTwiceStartsFromThePreviousValuesAndEditNeedsTheModifyRight) {
  AnswerNodeDialog("first");
  RunNodeCommand(*view_, *doc_, ID_NODE_ADD, nullptr, {100, 60});
  const NodePtr first = doc_->Map().Nodes().back();
  EXPECT_EQ(GetText(first->szName), "first");
  // The icon is 32 by 32, with its left edge at the clicked x and centred on the clicked y: 60 -
  // 16 = 44 and 60 + 16 = 76.
  EXPECT_EQ(first->rcIcon, (RECT32{100, 44, 132, 76}));
  HOSTINFO seen{};
  // An empty name leaves the box alone, so the dialog is accepted with exactly the values it
  // opened with.
  AnswerNodeDialog("", &seen);
  RunNodeCommand(*view_, *doc_, ID_NODE_ADD, nullptr, {300, 60});
  EXPECT_EQ(GetText(seen.szName), "first") << "the second add opens with the first one's values";

  // Without the modify right the dialog still opens for reading. The OK is what gets refused, and
  // the node keeps its name.
  settings_->rightsMask = kDenyModifyNode;
  AnswerNodeDialog("renamed");
  RunNodeCommand(*view_, *doc_, ID_NODE_INFO, first, {});
  EXPECT_EQ(messages_.value(0), kNoModifyRight);
  EXPECT_EQ(GetText(first->szName), "first");
  settings_->rightsMask = 0;
  AnswerNodeDialog("renamed");
  RunNodeCommand(*view_, *doc_, ID_NODE_INFO, first, {});
  EXPECT_EQ(GetText(first->szName), "renamed");

  settings_->rightsMask = kDenyAddNode | kDenyViewInfo;
  messages_.clear();
  // No answer is prepared for these two calls, so a dialog that opened anyway would block the
  // test. The refusals have to come before it.
  RunNodeCommand(*view_, *doc_, ID_NODE_ADD, nullptr, {});
  RunNodeCommand(*view_, *doc_, ID_NODE_INFO, first, {});
  EXPECT_EQ(messages_, (QStringList{kNoAddRight, kNoViewRight}));
  settings_->rightsMask = 0;
  // The local node is treated as if no node had been chosen. The map may have none, hence the
  // condition on the check.
  RunNodeCommand(*view_, *doc_, ID_NODE_INFO, doc_->Map().LocalNode(), {});
  if (doc_->Map().LocalNode()) {
    EXPECT_EQ(echoes_.back(), "请先选择节点");
  }
}

TEST_F(DialogsUiTest, FolderChooserChecksThePath) {
  CFolderChooser chooser{QString()};
  auto* confirm = Child<QPushButton>(&chooser, "confirm");
  EXPECT_FALSE(confirm->isEnabled());
  chooser.Edit()->setText("relative/log");
  // Any text enables the button; whether the path is usable is checked only on accept.
  EXPECT_TRUE(confirm->isEnabled());
  chooser.accept();
  EXPECT_EQ(chooser.result(), QDialog::Rejected);
  EXPECT_EQ(warnings_.value(0), "The folder:\n\nrelative/log\n\nis invalid. Please reenter.");
  // Both "logs" and "new" are missing, so the Yes has to create two levels.
  const QString missing = QString::fromStdString((home_ / "logs" / "new").string());
  chooser.Edit()->setText(missing);
  chooser.accept();
  EXPECT_EQ(chooser.result(), QDialog::Accepted);
  EXPECT_TRUE(fs::is_directory(missing.toStdString())) << "created after the Yes";
}

// Hover and visited colours, and a click that opens the link with the
// program folder's xdg-open (a recording stand-in here).
TEST_F(DialogsUiTest, LinkLabelColoursAndClick) {
  const std::string saved = ProgramFolder();
  SetProgramFolder(home_.string() + "/");
  const std::string opened = (home_ / "opened.txt").string();
  std::ofstream(home_ / "xdg-open") << "#!/bin/sh\necho \"$1\" > " << opened << ".tmp\nmv " << opened << ".tmp "
                                    << opened << "\n";
  fs::permissions(home_ / "xdg-open", fs::perms::owner_all);
  CLinkLabel link("https://corvane.example.org");
  // Enter, leave and release are sent straight to the label, so it needs neither a visible window
  // nor a real pointer.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(&link, &enter);
  EXPECT_EQ(link.TextColour(), QColor(0, 255, 0));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&link, &leave);
  EXPECT_EQ(link.TextColour(), QColor(0, 0, 255));
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&link, &release);
  EXPECT_TRUE(link.Visited());
  ASSERT_TRUE(WaitFor([&] { return fs::exists(opened); }));
  std::ifstream in(opened);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "https://corvane.example.org");
  // Removed so that the file can only reappear if the next click opens something.
  fs::remove(opened);
  // SetLink accepts this form, but accepting a link and opening it are separate checks: the click
  // must start nothing.
  ASSERT_TRUE(link.SetLink("QQ:12345"));
  QApplication::sendEvent(&link, &release);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(opened)) << "only http, https and mailto links are opened";
  SetProgramFolder(saved);
}

TEST_F(DialogsUiTest, LinkLabelForms) {
  CLinkLabel link("https://corvane.example.org");
  EXPECT_EQ(link.Link(), "https://corvane.example.org");
  EXPECT_EQ(link.TextColour(), QColor(0, 0, 255));
  EXPECT_TRUE(link.font().underline());
  EXPECT_TRUE(link.SetLink("admin@example.org"));
  // A bare mail address is given its mailto: prefix, which also makes it one of the kinds that a
  // click opens.
  EXPECT_EQ(link.Link(), "mailto:admin@example.org");
  EXPECT_FALSE(link.SetLink("nothing"));
  EXPECT_EQ(messages_.value(0), "Error: wrong superlink format");
  // A refused text clears the link instead of keeping the earlier one, so a click cannot open a
  // stale address.
  EXPECT_TRUE(link.Link().isEmpty());
}

}  // namespace
}  // namespace corvane
