// The dialog "记录查看" on the offscreen platform, over an embedded database
// in a program folder of its own; message boxes are answered by the test.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "GuiTestEnvironment.h"
#include "ViewerTestSupport.h"
#include "records/ConnectionString.h"
#include "records/DbTables.h"
#include "records/OdbcStatement.h"
#include "viewer/ui/QueryDialog.h"

namespace corvane::histora {
namespace {

// Drives the query dialog through its real widgets and checks the control states, the texts shown,
// the page path and the table contents. ScriptedDialog overrides the calls that would open a
// message box or a page: it records their texts and takes the answers to questions from a queue.
// The fixture gives each test a fresh program folder and database, and the settings loaded from
// there go into the dialog. A test constructs the dialog, calls Initialise, sets answers and then
// clicks, since a click may ask its questions at once.
class ScriptedDialog : public QueryDialog {
 public:
  using QueryDialog::QueryDialog;
  bool Ask(const QString& caption, const QString& text, bool) override {
    asked.push_back((caption + ": " + text).toStdString());
    // With the queue empty the answer is no, so a question the test did not plan for cannot
    // confirm a deletion.
    bool yes = answers.empty() ? false : answers.front();
    if (!answers.empty()) answers.pop_front();
    return yes;
  }
  void Tell(const QString& caption, const QString& text) override {
    told.push_back((caption + ": " + text).toStdString());
  }
  void OpenPage(const std::string& path) override { opened.push_back(path); }
  template <class W>
  W* Find(const char* id) {
    // The lookup goes by object name and widget type together, so a control of the right name but
    // another class also counts as not found.
    W* w = findChild<W*>(id);
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  std::deque<bool> answers;
  std::vector<std::string> asked, told, opened;
};

class QueryDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane::test::EnsureGuiApplication();
    test::UseTestTimeZone();
    std::ofstream(folder_.path() + "Config.ini", std::ios::binary) << "[DB]\r\nDSN=Default\r\nIsSnmp=1\r\n";
    for (const char* page : {"Ping.dat", "Snmp.dat", "Status.dat", "Report.dat"})
      std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR "/data/") + page, folder_.path() + page);
    OdbcConnection c;
    ASSERT_TRUE(c.Connect(ConnectionStringOfFolder(folder_.path())));
    std::string error;
    ASSERT_TRUE(CreateTables(c, &error)) << error;
    // The host with spaces around it and the empty host are there for the host list, which has to
    // trim the first and drop the second.
    ASSERT_TRUE(c.Execute("INSERT INTO PingInfo (HostIP, RecordTime, StateFlag, SendPackets) VALUES "
                          "(' 192.0.2.1 ', '2026-12-14 10:00:00', 0, 4), ('', '2026-12-14 10:00:00', 0, 4)"));
    ASSERT_TRUE(c.Execute("INSERT INTO SnmpInfo (HostIP, RecordTime) VALUES ('192.0.2.1', '2026-12-14 10:00:00')"));
    settings_ = LoadViewerSettings(folder_.path());
  }
  long long Count(const char* table) {
    // A connection separate from the dialog's, so the count shows what has really reached the
    // database. A missing value becomes -1 and cannot pass for an empty table.
    OdbcConnection c;
    EXPECT_TRUE(c.Connect(ConnectionStringOfFolder(folder_.path())));
    auto s = c.Prepare(std::string("SELECT COUNT(*) FROM ") + table);
    EXPECT_TRUE(s->Execute() && s->Fetch());
    return s->GetInt(1).value_or(-1);
  }
  corvane::test::TempFolder folder_;
  ViewerSettings settings_;
};

TEST_F(QueryDialogTest, ControlsFollowTheMode) {
  ScriptedDialog dialog(settings_, folder_.path(), {QueryMode::kPingListing, ""});
  dialog.Initialise();
  // The order of the cases matters, as one dialog goes through all of them. The row for c1009
  // expects the label, unit and value 5 left by c1014 before it, with the number field merely
  // disabled; c1019 then brings back the listing texts and 100.
  struct Case {
    const char* radio;
    bool end, limit, work;
    const char *limitLabel, *unitLabel;
    int limitValue;
  } cases[] = {
      {"c1002", true, true, false, "最多显示", "个记录", 100},   {"c1012", false, true, false, "统计最近", "周的记录", 52},
      {"c1013", false, true, false, "统计最近", "月的记录", 12}, {"c1014", false, true, false, "统计最近", "年的记录", 5},
      {"c1009", false, false, false, "统计最近", "年的记录", 5}, {"c1019", true, false, true, "最多显示", "个记录", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio);
    dialog.Find<QRadioButton>(c.radio)->click();
    EXPECT_EQ(dialog.Find<QDateEdit>("c1005")->isEnabled(), c.end);
    EXPECT_EQ(dialog.Find<QLabel>("c1020")->isEnabled(), c.end);
    EXPECT_EQ(dialog.Find<QSpinBox>("c1003")->isEnabled(), c.limit);
    EXPECT_EQ(dialog.Find<QTimeEdit>("c1024")->isEnabled(), c.work);
    EXPECT_EQ(dialog.Find<QCheckBox>("c1021")->isEnabled(), c.work);
    EXPECT_EQ(dialog.Find<QLabel>("c1015")->text().toStdString(), c.limitLabel);
    EXPECT_EQ(dialog.Find<QLabel>("c1016")->text().toStdString(), c.unitLabel);
    EXPECT_EQ(dialog.Find<QSpinBox>("c1003")->value(), c.limitValue);
  }
  auto* hosts = dialog.Find<QComboBox>("c1017");
  ASSERT_EQ(hosts->count(), 1);  // trimmed, the empty one left out
  EXPECT_EQ(hosts->itemText(0).toStdString(), "192.0.2.1");
  EXPECT_TRUE(std::filesystem::is_directory(folder_.path() + "~Temp"));
}

TEST_F(QueryDialogTest, SnmpChoiceHiddenWithoutSnmpRecords) {
  // Changed before the dialog is constructed, because the dialog receives the settings there.
  settings_.isSnmp = 0;
  ScriptedDialog dialog(settings_, folder_.path(), {QueryMode::kPingListing, ""});
  dialog.Initialise();
  // The dialog is not shown in this test, so isVisible would be false for its other controls too.
  // isHidden tells whether this one was hidden explicitly.
  EXPECT_TRUE(dialog.Find<QRadioButton>("c1007")->isHidden());
}

TEST_F(QueryDialogTest, ClearingPingRecordsAsksTwice) {
  ScriptedDialog dialog(settings_, folder_.path(), {QueryMode::kPingListing, ""});
  dialog.Initialise();
  // Yes to the first question and no to the second must leave both rows in place.
  dialog.answers = {true, false};
  dialog.Find<QPushButton>("c1008")->click();
  EXPECT_EQ(Count("PingInfo"), 2);
  dialog.answers = {true, true};
  dialog.Find<QPushButton>("c1008")->click();
  // Two questions per click make four in all, so entries 2 and 3 belong to the second, confirmed
  // click.
  ASSERT_EQ(dialog.asked.size(), 4u);
  EXPECT_EQ(dialog.asked[2], "警告: 点“是”将会清除所有 Ping 的历史记录，并且不可恢复，确定要继续么？");
  EXPECT_EQ(dialog.asked[3], std::string("警告: ") + kClearAgain);
  EXPECT_EQ(Count("PingInfo"), 0);
  EXPECT_EQ(Count("SnmpInfo"), 1);
}

TEST_F(QueryDialogTest, RunShowsThePageOrTheReason) {
  // A blank command line brings no host, so the first click has to end in a message instead of a
  // page.
  ScriptedDialog dialog(settings_, folder_.path(), ParseCommandLine("  "));
  dialog.Initialise();
  dialog.Find<QPushButton>("c1")->click();
  ASSERT_EQ(dialog.told.size(), 1u);
  EXPECT_EQ(dialog.told[0], "提示: 请输入要统计的主机");

  // The percent signs let the pattern match the stored host, which has a space on either side.
  dialog.Find<QComboBox>("c1017")->setEditText(" %192.0.2.1% ");
  dialog.Find<QDateEdit>("c1001")->setDate(QDate(2026, 12, 14));
  dialog.Find<QTimeEdit>("c1004")->setTime(QTime(0, 0));
  dialog.Find<QDateEdit>("c1005")->setDate(QDate(2026, 12, 15));
  dialog.Find<QPushButton>("c1")->click();
  // If no page was opened, the second message told by the dialog appears as the reason; the first
  // came from the click without a host.
  ASSERT_EQ(dialog.opened.size(), 1u) << (dialog.told.size() > 1 ? dialog.told[1] : "");
  EXPECT_EQ(dialog.opened[0], folder_.path() + "~Temp/data.html");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);

  // A report asks first; "no" runs nothing.
  ScriptedDialog report(settings_, folder_.path(), ParseCommandLine("-s 192.0.2.1"));
  report.Initialise();
  report.answers = {false};
  report.Find<QPushButton>("c1")->click();
  ASSERT_EQ(report.asked.size(), 1u);
  EXPECT_EQ(report.asked[0], "提示: 记录较多时作数据报表统计可能会花费几分钟时间，确定要继续么？");
  EXPECT_TRUE(report.opened.empty());
}

}  // namespace
}  // namespace corvane::histora
