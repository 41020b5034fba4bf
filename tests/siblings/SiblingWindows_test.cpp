// The three windows offscreen on fixture databases: what they list, and
// that every change is refused without the right and asks first with it.
#include <QApplication>
#include <QDateEdit>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <cstdlib>

#include "SiblingsTestSupport.h"
#include "UiTestSupport.h"
#include "foundation/AppSettings.h"
#include "foundation/ProfileFile.h"
#include "foundation/ProgramFolder.h"
#include "records/ConnectionString.h"
#include "foundation/Rights.h"
#include "siblings/dataforge/ui/DataforgeWindow.h"
#include "siblings/datawarden/ui/DatawardenWindow.h"
#include "siblings/quillet/ui/QuilletWindow.h"

namespace corvane::siblings {
namespace {

using corvane::test::MessageBoxes;
using siblings::test::Backend;
using siblings::test::Fixture;
using siblings::test::TimeAt;

// Creates the one QApplication a process may have, on the first call. QApplication keeps
// references to argc and argv, so they are static like itself, and the name is a writable array
// because argv takes char*.
QApplication& App() {
  static int argc = 1;
  static char name[] = "siblings_ui_test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// A station with the settings of its program, nobody logged in.
struct Station : siblings::test::Station {
  // The base class has already written Config.ini when this body runs, so AppSettings is created
  // on a folder that has one. App() comes first because no widget may exist before the
  // QApplication.
  explicit Station(Backend backend) : siblings::test::Station(backend) {
    App();
    settings = std::make_unique<AppSettings>(folder.path());
  }
  // Sets the login directly, without a password check. The windows are built from these same
  // settings, so a login made after a window was opened counts for its next action.
  void LogIn(const std::string& name, int rights) {
    settings->userName = name;
    settings->rightsMask = rights;
  }
  std::unique_ptr<AppSettings> settings;
};

// Only decides whether the backend can be tested; the Station is built in each test body, which is
// not reached after a skip.
class SiblingWindowTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::kPostgres) CORVANE_SKIP_WITHOUT_POSTGRES();
  }
};

TEST_P(SiblingWindowTest, QuilletListsPagesAndResendsThroughKestrel) {
  Station station(GetParam());
  ASSERT_TRUE(station.fx.ready());
  // One message a minute; odd numbers are sent (result 1), even ones failed (result 0). Message 0
  // goes to 13800001000, and message 149 is the newest.
  for (int i = 0; i < 150; ++i) station.fx.AddSms(TimeAt(i * 60), "1380000" + std::to_string(1000 + i), "告警 " + std::to_string(i), i % 2);
  quillet::QuilletWindow window(*station.settings, station.fx.database.connectionString());
  // Newest first with 100 a page: the first page holds messages 149 to 50, the second 49 to 0. Row
  // 49 of the second page is therefore message 0, a failed one that may be resent.
  ASSERT_EQ(window.table()->rowCount(), 100);
  EXPECT_EQ(window.table()->item(0, 2)->text(), QStringLiteral("告警 149"));
  EXPECT_EQ(window.table()->item(0, 3)->text(), QStringLiteral("已发送"));
  window.NextPage();
  ASSERT_EQ(window.table()->rowCount(), 50);
  EXPECT_EQ(window.table()->item(49, 2)->text(), QStringLiteral("告警 0"));
  EXPECT_EQ(window.table()->item(49, 3)->text(), QStringLiteral("发送失败"));

  // Nobody logged in: refused, nothing sent, no row.
  window.table()->selectRow(49);
  // Answers Yes to any question, so the refusal below cannot come from a declined confirmation.
  MessageBoxes boxes(QMessageBox::Yes);
  window.ResendSelected();
  EXPECT_EQ(boxes.Take(), QStringLiteral("您没有修改记录的权限!"));
  EXPECT_EQ(station.fx.Count("SmsLog"), 150);

  // Logged in with the right: "mbtool notify send" runs the real Kestrel, with the real modem driver on
  // a port that is not there, cannot send; it says so and records the
  // attempt as a new failed row, and the window reports the failure.
  station.LogIn("op", kNoRights & ~kDenyModifyNode);
  const std::string ini = station.folder.path() + "Config.ini";
  // Recording has to be switched on here, as the test expects the failed attempt as a new SmsLog
  // row. The port is a path that does not exist in the temporary folder.
  WriteProfileStrings(ini, {{"DB", "IsRecordSmsToDB", "1"},
                            {"Notify", "SmsDll", std::string(CORVANE_BIN_DIR) + "/libgannet.so"},
                            {"SMS", "COM", station.folder.path() + "no-such-port"}});
  window.table()->selectRow(49);
  window.ResendSelected();
  // Two boxes are expected, the question and then the failure report, so all texts are joined and
  // searched instead of taking one.
  const QString shown = boxes.texts.join("|");
  EXPECT_TRUE(shown.contains(QStringLiteral("把短信重发给 13800001000 么?"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("重发失败: 短信猫未打开，(13800001000) 短信未发送: 告警 0")))
      << shown.toStdString();
  EXPECT_EQ(station.fx.Count("SmsLog"), 151);
  // Query joins the columns of a row with "|": same receiver, same content, and result 0 for
  // failed.
  auto newest = station.fx.database.Query("SELECT Phone, Content, Result FROM SmsLog ORDER BY ID DESC LIMIT 1");
  EXPECT_EQ(newest, std::vector<std::string>{"13800001000|告警 0|0"});
  // The listing is read again: the new row comes first.
  EXPECT_EQ(window.table()->item(0, 2)->text(), QStringLiteral("告警 0"));
}

TEST_P(SiblingWindowTest, DatawardenDeletesOnlyForAdminAndAfterTheConfirmation) {
  Station station(GetParam());
  ASSERT_TRUE(station.fx.ready());
  // 200 rows in January and 20 in March, so a cut-off on 1 February separates them cleanly.
  station.fx.AddPings("2026-01-01 00:00:00", 200);
  station.fx.AddPings("2026-03-01 00:00:00", 20);
  datawarden::DatawardenWindow window(*station.settings, station.fx.database.connectionString());
  // The first row of the table is PingInfo, and column 1 holds its number of rows.
  EXPECT_EQ(window.table()->item(0, 1)->text(), QStringLiteral("220"));
  // Found by its type, so this relies on the date box being the first QDateEdit in the window.
  auto* date = window.findChild<QDateEdit*>();
  ASSERT_NE(date, nullptr);
  date->setDate(QDate(2026, 2, 1));
  // The cut-off is the midnight at which the chosen day begins, so rows of that day itself are
  // kept.
  EXPECT_EQ(window.CutoffOfBoxes(), "2026-02-01 00:00:00");

  MessageBoxes boxes(QMessageBox::No);
  station.LogIn("op", 0);  // every map right, but not the administrator
  window.DeleteRecords();
  // The refusal is the text shown, not the question: the right is checked before the user is
  // asked.
  EXPECT_EQ(boxes.Take(), QStringLiteral("只有admin管理员可以删除记录!"));
  station.LogIn("admin", 0);
  window.DeleteRecords();  // answered No
  // The question names the table, the cut-off and the number of rows concerned; answering No must
  // leave all 220.
  EXPECT_EQ(boxes.Take(), QStringLiteral("确定删除 PingInfo 中 2026-02-01 00:00:00 之前的 200 条记录么?"));
  EXPECT_EQ(station.fx.Count("PingInfo"), 220);
  boxes.Answer(QMessageBox::Yes);
  window.DeleteRecords();
  EXPECT_EQ(boxes.Take(), QStringLiteral("已删除 200 条记录"));
  EXPECT_EQ(station.fx.Count("PingInfo"), 20);
  // The window reads the statistics again after deleting, without being told to.
  EXPECT_EQ(window.table()->item(0, 1)->text(), QStringLiteral("20"));
}

TEST_P(SiblingWindowTest, DataforgeSavesTheChosenDatabaseForEveryProgram) {
  Station station(GetParam());
  ASSERT_TRUE(station.fx.ready());
  const std::string ini = station.folder.path() + "Config.ini";
  WriteProfileStrings(ini, {{"DB", "DSN", "Default"}, {"DB", "DBQ", "Station.db"}});
  dataforge::DataforgeWindow window(*station.settings, true);
  EXPECT_EQ(window.FormOfBoxes().file, "Station.db");
  // A plain file name is taken relative to the program folder, and the connection text shows the
  // full path.
  EXPECT_TRUE(window.connectionText()->text().contains(QString::fromStdString(station.folder.path() + "Station.db")));

  dataforge::DbForm pg;
  pg.kind = dataforge::DbKind::kPostgres;
  pg.server = "192.0.2.10";
  pg.user = "station";
  pg.password = "s3cret";
  window.ShowForm(pg);
  // The connection text is visible on screen, so the password must not appear in it.
  EXPECT_FALSE(window.connectionText()->text().contains(QStringLiteral("s3cret")));

  MessageBoxes boxes;
  EXPECT_FALSE(window.Save());  // accounts exist, nobody logged in
  EXPECT_EQ(boxes.Take(), QStringLiteral("只有admin管理员可以修改数据库设置!"));
  // A refused save leaves the old settings in the file.
  EXPECT_EQ(ReadDbKeys(station.folder.path()).DBQ, "Station.db");

  station.LogIn("admin", 0);
  EXPECT_TRUE(window.Save());
  EXPECT_EQ(boxes.Take(), QStringLiteral("数据库设置已保存。正在运行的程序在下次启动时使用新的设置。"));
  const DbKeys keys = ReadDbKeys(station.folder.path());
  // Port and database name were not set in the form above, so 5432 and corvane are defaults. The
  // password is stored under its own key, and the file name of the former SQLite setting is
  // emptied.
  EXPECT_EQ(keys.DSN, "DRIVER={PostgreSQL Unicode};Server=192.0.2.10;Port=5432;Database=corvane;UID=station");
  EXPECT_EQ(keys.PWD, "s3cret");
  EXPECT_EQ(keys.DBQ, "");

  // A semicolon ends a value in a connection string, so this server name would bring in a Database
  // setting of its own. Saving is refused even for the administrator.
  pg.server = "192.0.2.10;Database=other";
  window.ShowForm(pg);
  EXPECT_FALSE(window.Save());
  EXPECT_TRUE(boxes.Take().contains(QStringLiteral("不能含有")));
}

INSTANTIATE_TEST_SUITE_P(Backends, SiblingWindowTest, ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         corvane::test::BackendName);

}  // namespace
}  // namespace corvane::siblings
