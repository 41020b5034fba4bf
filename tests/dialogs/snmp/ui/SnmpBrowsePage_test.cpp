// The SNMP page's widgets: the boxes from the record, GET through the real
// agent with the answer shown, and OK writing the boxes back.
#include "dialogs/snmp/ui/SnmpBrowsePage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "GuiTestEnvironment.h"
#include "UiTestSupport.h"
#include "foundation/AppSettings.h"
#include "snmp/SnmpAgent.h"

namespace corvane {
namespace {

// Each test talks to a real SNMP agent on loopback, using a temporary folder that holds the
// settings and a two-line OID file. SetUp prepares the node record, so a test changes node_ before
// it constructs the page from it.
class SnmpBrowsePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp here with folder_ still empty; TearDown runs all the same and tests
    // for that.
    if (!agent_.Available()) GTEST_SKIP() << agent_.Reason();
    test::EnsureGuiApplication();
    char tmpl[] = "/tmp/cvn-snmppage-XXXXXX";
    folder_ = std::string(mkdtemp(tmpl)) + "/";
    settings_ = std::make_unique<AppSettings>(folder_);
    settings_->SnmpPort = agent_.Port();  // the page asks on the agents' port of the settings
    std::ofstream(folder_ + "page.oid") << "uptime:1.3.6.1.2.1.1.3.0\r\nnumber:1.3.6.1.4.1.8072.9999.1.0\r\n";
    node_ = HOSTINFO{};
    node_.nAddrCount = 1;
    SetText(node_.addr[0].szAddr, "127.0.0.1");
    // The two leading spaces are there for the trimming that the first test expects, both in the
    // box and after Apply.
    SetText(node_.szOidFile, "  " + folder_ + "page.oid");
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  QPushButton* Button(QWidget& page, const QString& text) {
    for (auto* b : page.findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }

  test::SnmpAgent agent_;
  std::string folder_;
  std::unique_ptr<AppSettings> settings_;
  HOSTINFO node_{};
};

TEST_F(SnmpBrowsePageTest, GetShowsTheAnswerAndOkWritesTheBoxesBack) {
  CSnmpBrowsePage page(*settings_, node_, nullptr);
  auto boxes = page.findChildren<QLineEdit*>();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->text().toStdString(), folder_ + "page.oid");  // trimmed at its start
  EXPECT_EQ(boxes[1]->text(), "public");
  QPushButton* get = Button(page, "GET");
  ASSERT_TRUE(get && get->isEnabled());
  get->click();
  EXPECT_FALSE(get->isEnabled());
  // This waits for the second OID of the file, so the uptime line checked next must be in the log
  // by then.
  ASSERT_TRUE(test::WaitFor([&] { return page.LogBox()->toPlainText().contains("number: -42"); }))
      << page.LogBox()->toPlainText().toStdString();
  // sysUpTime counts hundredths of a second: 9006100 ticks are 90061 s, that is 86400 + 3600 + 60
  // + 1.
  EXPECT_TRUE(page.LogBox()->toPlainText().contains("活动时间: 1天1小时1分1秒\n"));
  EXPECT_TRUE(get->isEnabled());

  boxes[1]->setText("private");
  // An empty record shows that the values come from the boxes, not from node_.
  HOSTINFO written{};
  page.Apply(written);
  EXPECT_EQ(GetText(written.szCommunity), "private");
  EXPECT_EQ(GetText(written.szOidFile), folder_ + "page.oid");
}

TEST_F(SnmpBrowsePageTest, ANodeWithoutAddressHasNoRequests) {
  node_.nAddrCount = 0;
  CSnmpBrowsePage page(*settings_, node_, nullptr);
  EXPECT_FALSE(Button(page, "GET")->isEnabled());
  EXPECT_FALSE(Button(page, "SET")->isEnabled());
}

}  // namespace
}  // namespace corvane
