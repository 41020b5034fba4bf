/*
 * Tests how values travel between AppSettings and the options dialog's form, again without
 * widgets. OpenOptions fills an OptionsForm from the settings, a test edits its texts, ticks and
 * radio choice by settings key, and OptionsOk stores the form back or reports the page, key and
 * message of a refusal. The table tests build their own AppSettings for each row, while the others
 * share the one from the fixture. The alarm box rules, the sound test calls and the check of a
 * typed folder path are plain functions and are tested directly.
 */
#include "dialogs/OptionsRules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace corvane {
namespace {

class OptionsRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two test programs running at once apart. The trailing slash matters,
    // because the tests append names straight to folder_.
    folder_ =
        (std::filesystem::temp_directory_path() / ("options_" + std::to_string(getpid()))).string() + "/";
    std::filesystem::create_directories(folder_);
    settings_ = std::make_unique<AppSettings>(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
  std::unique_ptr<AppSettings> settings_;
};

// Every number box keeps the range the settings clamp to at load, so what
// the dialog accepts survives the next start.
TEST_F(OptionsRulesTest, EveryNumberBoxHasTheLoadRangeOfItsKey) {
  for (OptionsPage page : kOptionsTabs) {
    for (const OptionsControl& c : OptionsControls(page)) {
      if (c.kind != ControlKind::kNumber) continue;
      const KeyRange r = RangeOfKey(c.key);
      // A low bound of INT_MIN is taken as a key without an entry in the table, so a new number
      // box fails here until its key has a range.
      ASSERT_GT(r.low, INT_MIN) << c.key << " has no range in the key table";
      // Tries both sides of each bound. RTTFlag, with a range of 1 to 10000, is tried with 0, 1,
      // 10000 and 10001, and only the middle two may pass.
      for (int value : {r.low - 1, r.low, r.high, r.high + 1}) {
        if ((value == r.low - 1 && r.low == INT_MIN) || (value == r.high + 1 && r.high == INT_MAX)) continue;
        AppSettings s(folder_);
        OptionsForm form = OpenOptions(s);
        form.texts[c.key] = std::to_string(value);
        const bool inside = value >= r.low && value <= r.high;
        const OptionsOutcome out = OptionsOk(form, s);
        EXPECT_EQ(out.ok, inside) << c.key << "=" << value;
        // A refusal must lead the user to the box: it names the key and the page, and its message
        // contains the lower bound.
        if (!inside) {
          EXPECT_EQ(out.focusKey, c.key);
          EXPECT_EQ(out.page, page);
          EXPECT_NE(out.message.find(std::to_string(r.low)), std::string::npos) << out.message;
        }
      }
    }
  }
}

TEST_F(OptionsRulesTest, SpecialValuesOfThePingPage) {
  // The bounds differ from key to key: 0 is refused for RTTFlag but allowed for LostRateFlag.
  // Blanks around a number are ignored, while an empty box or a letter after the digits is
  // refused.
  const struct {
    const char* key;
    const char* text;
    bool ok;
  } cases[] = {
      {"RTTFlag", "0", false},          {"LostRateFlag", "0", true},  {"PingPackets", "100", true},
      {"PingPackets", "101", false},    {"NetOutTimes", "500", true}, {"SpanAutoPing", "1x", false},
      {"SpanAutoPing", " 7 ", true},    {"SpanAutoPing", "", false},  {"CheckConcurrency", "1", true},
      {"CheckConcurrency", "0", false},
  };
  for (const auto& c : cases) {
    AppSettings s(folder_);
    OptionsForm form = OpenOptions(s);
    form.texts[c.key] = c.text;
    EXPECT_EQ(OptionsOk(form, s).ok, c.ok) << c.key << "=" << c.text;
  }
}

// The number of lost packets that counts as an outage cannot exceed the packets sent. With 10
// against 5 the dialog still accepts and quietly stores 5; 3 is below the limit and is stored as
// typed.
TEST_F(OptionsRulesTest, NetOutTimesIsLoweredToPingPackets) {
  OptionsForm form = OpenOptions(*settings_);
  form.texts["NetOutTimes"] = "10";
  form.texts["PingPackets"] = "5";
  ASSERT_TRUE(OptionsOk(form, *settings_).ok);
  EXPECT_EQ(settings_->NetOutTimes, 5);
  form.texts["NetOutTimes"] = "3";
  ASSERT_TRUE(OptionsOk(form, *settings_).ok);
  EXPECT_EQ(settings_->NetOutTimes, 3);
}

// The pages read back ping, route, SNMP, system, record, alarm: a refusing
// page stores nothing, the ones before it have stored theirs.
TEST_F(OptionsRulesTest, ARefusingPageStopsTheReadBackInItsOrder) {
  OptionsForm form = OpenOptions(*settings_);
  form.texts["SpanAutoPing"] = "33";   // ping: before
  form.texts["MaxHops"] = "7";         // route: before
  form.texts["SpanAutoScan"] = "0";    // route refuses
  form.checks["IsAutoScan"] = true;    // route: not stored
  form.checks["IsRecordPing"] = true;  // record: after
  const OptionsOutcome out = OptionsOk(form, *settings_);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.page, OptionsPage::kRoute);
  EXPECT_EQ(out.focusKey, "SpanAutoScan");
  EXPECT_EQ(settings_->SpanAutoPing, 33);
  // The 7 typed for MaxHops was valid, but it stands on the page that refused, so the setting
  // keeps its 20. A page has to check all its boxes before it stores the first one.
  EXPECT_EQ(settings_->MaxHops, 20);
  EXPECT_EQ(settings_->IsAutoScan, 0);
  EXPECT_EQ(settings_->IsRecordPing, 0);
}

TEST_F(OptionsRulesTest, IconSizeRestartNoticeOnlyOnAChange) {
  // Radio 1 is size 32, radio 2 is size 48, and 0 means that neither is chosen. A stored size of
  // 40 matches no radio, opens as 0 and must come through OK unchanged and without a notice.
  const struct {
    int iconX;
    int radio;
    bool notice;
    int stored;
  } cases[] = {
      {32, 1, false, 32}, {32, 2, true, 48}, {48, 1, true, 32}, {48, 2, false, 48}, {40, 0, false, 40}};
  for (const auto& c : cases) {
    AppSettings s(folder_);
    s.IconX = s.IconY = c.iconX;
    OptionsForm form = OpenOptions(s);
    EXPECT_EQ(form.iconRadio, c.iconX == 32 ? 1 : c.iconX == 48 ? 2 : 0);
    form.iconRadio = c.radio;
    const OptionsOutcome out = OptionsOk(form, s);
    ASSERT_TRUE(out.ok);
    // The emptiness test must come first, since notices[0] on an empty list is undefined.
    EXPECT_EQ(!out.notices.empty() && out.notices[0] == kIconSizeRestart, c.notice)
        << c.iconX << "->" << c.radio;
    EXPECT_EQ(s.IconX, c.stored);
    EXPECT_EQ(s.IconY, c.stored);
  }
}

TEST_F(OptionsRulesTest, AlertTypeBitsAndTheSmsNotice) {
  // The boxes are not in the order of their bits: box 0 is 8, box 1 is 4, box 2 is 1 and box 3 is
  // 2. Clearing box 0 and ticking the rest gives 4 + 1 + 2 = 7, and clearing box 2 afterwards
  // leaves 6.
  settings_->AlertType = 8;
  OptionsForm form = OpenOptions(*settings_);
  EXPECT_TRUE(form.alertBoxes[0]);
  EXPECT_FALSE(form.alertBoxes[2]);
  form.alertBoxes[0] = false;  // 提示框 8
  form.alertBoxes[1] = true;   // 日志 4
  form.alertBoxes[2] = true;   // 短信 1
  form.alertBoxes[3] = true;   // 邮件 2
  OptionsOutcome out = OptionsOk(form, *settings_);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(settings_->AlertType, 7);
  EXPECT_EQ(out.notices, std::vector<std::string>{kSmsRestart});
  // The notice depends on the change against the stored settings. The first OK already stored bit
  // 1, so the same form gives none the second time.
  out = OptionsOk(form, *settings_);  // SMS already on: no notice
  EXPECT_TRUE(out.notices.empty());
  form.alertBoxes[2] = false;
  OptionsOk(form, *settings_);
  EXPECT_EQ(settings_->AlertType, 6);
}

TEST_F(OptionsRulesTest, AlarmEnableAndTickRules) {
  OptionsForm form = OpenOptions(*settings_);
  // The main switch governs four of the alarm boxes. The recovery box and the switch itself stay
  // usable, otherwise the alarm could not be turned on again.
  form.checks["IsAlert"] = false;
  for (const char* key : {"IsAlertPingNetOut", "IsAlertPingSlow", "IsAlertPingLost", "IsAlertSnmp"})
    EXPECT_FALSE(IsAlarmBoxEnabled(form, key)) << key;
  EXPECT_TRUE(IsAlarmBoxEnabled(form, "IsAlertPingRecover"));
  EXPECT_TRUE(IsAlarmBoxEnabled(form, "IsAlert"));
  form.checks["IsAlert"] = true;
  EXPECT_TRUE(IsAlarmBoxEnabled(form, "IsAlertSnmp"));

  form.checks["IsAlertPingSlow"] = true;
  // The rule runs after the tick has changed and is told which box it was. It keeps slow and lost
  // from being ticked without net-out: ticking either one ticks net-out, and clearing net-out
  // clears both.
  ApplyAlarmTickRule(form, "IsAlertPingSlow");
  EXPECT_TRUE(form.checks["IsAlertPingNetOut"]);
  form.checks["IsAlertPingLost"] = true;
  ApplyAlarmTickRule(form, "IsAlertPingLost");
  form.checks["IsAlertPingNetOut"] = false;
  ApplyAlarmTickRule(form, "IsAlertPingNetOut");
  EXPECT_FALSE(form.checks["IsAlertPingSlow"]);
  EXPECT_FALSE(form.checks["IsAlertPingLost"]);

  // Disabled but ticked boxes are stored as shown.
  form.checks["IsAlert"] = false;
  form.checks["IsAlertSnmp"] = true;
  ASSERT_TRUE(OptionsOk(form, *settings_).ok);
  EXPECT_EQ(settings_->IsAlert, 0);
  EXPECT_EQ(settings_->IsAlertSnmp, 1);
}

TEST_F(OptionsRulesTest, SoundTestsCallTheAlarmModuleWithTheirPrefix) {
  const char* prefixes[] = {"播放断网告警声音: ", "播放响应较慢告警声音: ", "播放丢包率较大告警声音: ",
                            "播放网络恢复提示声音: ", "播放Snmp监测异常告警声音: "};
  // The row number picks the prefix and nothing else. The file name goes both into the text and
  // into soundFile, and the remaining fields are the same for all five rows.
  for (int row = 0; row < 5; ++row) {
    const AlarmCall call = SoundTestCall(row, "a.mp3");
    EXPECT_EQ(call.text, std::string(prefixes[row]) + "a.mp3");
    EXPECT_EQ(call.soundFile, "a.mp3");
    EXPECT_EQ(call.title, "播放");
    EXPECT_EQ(call.channels, 8);
    EXPECT_EQ(call.playTimes, 1);
    EXPECT_FALSE(call.mapName);
  }
}

TEST_F(OptionsRulesTest, TextsAndSwitchesReadBack) {
  OptionsForm form = OpenOptions(*settings_);
  EXPECT_EQ(form.texts["MidFileForRtt"], "网络响应较慢.mp3");
  form.texts["LogPath"] = "/var/tmp/corvane-log";
  form.texts["MidFileForSnmpOut"] = "/x/snmp.wav";
  form.checks["IsShowGrid"] = false;
  form.checks["IsRecordSnmp"] = true;
  // at() throws if OpenOptions left the key out, where [] would quietly add it as false.
  EXPECT_TRUE(form.checks.at("IsHotKey")) << "the system-wide keys are on by default";
  form.checks["IsHotKey"] = false;
  ASSERT_TRUE(OptionsOk(form, *settings_).ok);
  // LogPath gains a trailing slash on the way in; the sound file path below is stored exactly as
  // typed.
  EXPECT_EQ(settings_->LogPath, "/var/tmp/corvane-log/");
  EXPECT_EQ(settings_->MidFileForSnmpOut, "/x/snmp.wav");
  EXPECT_EQ(settings_->IsShowGrid, 0);
  EXPECT_EQ(settings_->IsRecordSnmp, 1);
  EXPECT_EQ(settings_->IsHotKey, 0);
}

TEST_F(OptionsRulesTest, FolderPathRule) {
  const std::string existing = folder_.substr(0, folder_.size() - 1);
  // kMissing is a well-formed absolute path that does not exist yet; kInvalid could not be used at
  // all. The string with a NUL is built with an explicit length of 8, because it would otherwise
  // end at "/tmp/a" and look valid. The last row is a slash and 259 letters, 260 characters in
  // all, and is too long.
  const struct {
    std::string path;
    FolderCheck check;
  } cases[] = {
      {existing, FolderCheck::kExists},
      {folder_, FolderCheck::kExists},
      {folder_ + "new/sub", FolderCheck::kMissing},
      {"relative/dir", FolderCheck::kInvalid},
      {"", FolderCheck::kInvalid},
      {folder_ + "a//b", FolderCheck::kInvalid},
      {"//", FolderCheck::kInvalid},
      {std::string("/tmp/a\0b", 8), FolderCheck::kInvalid},
      {"/" + std::string(259, 'a'), FolderCheck::kInvalid},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckFolderPath(c.path), c.check) << c.path;
  // Neither "new" nor "new/sub" exists yet, so the call has to create the parent as well.
  EXPECT_TRUE(CreateFolderPath(folder_ + "new/sub"));
  EXPECT_EQ(CheckFolderPath(folder_ + "new/sub"), FolderCheck::kExists);
  EXPECT_EQ(FolderInvalidMessage("/x"), "The folder:\n\n/x\n\nis invalid. Please reenter.");
}

}  // namespace
}  // namespace corvane
