/*
 * Modem settings are loaded from a Config.ini, turned into log folder settings and written back
 * through the form behind the dialog. Each test works in its own temporary folder, so defaults
 * show where no file exists and stored values can be read back from disk. What the form returns
 * tells whether the restart message is due.
 */
#include "modem/ModemSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/GbkCodec.h"
#include "modem/ModemSettingsForm.h"
#include "ModemTestSupport.h"
#include "foundation/ProfileFile.h"

namespace corvane::gannet {
namespace {

TEST(ModemSettings, DefaultsWithoutAConfigFile) {
  ModemSettings s;
  s.Load(test::MakeTempFolder());
  EXPECT_EQ(s.COM, "COM1");
  EXPECT_EQ(s.RATE, "9600");
  EXPECT_EQ(s.SMSC, "");
  EXPECT_EQ(s.LogFileMaxSize, 20000000);
  EXPECT_EQ(s.RecordSms, 0);
  EXPECT_EQ(s.Debug, 0);
}

TEST(ModemSettings, ReadsItsKeysAndTheLogFolder) {
  std::string folder = test::MakeTempFolder();
  std::ofstream(folder + "Config.ini") << "[SMS]\r\nCOM=/dev/ttyUSB0\r\nRATE=115200\r\nSMSC=8613800100500\r\n"
                                          "[Log]\r\nLogPath=logs\\modem\r\nRecordSms=1\r\nDebug=1\r\n";
  ModemSettings s;
  s.Load(folder);
  EXPECT_EQ(s.COM, "/dev/ttyUSB0");
  EXPECT_EQ(s.RATE, "115200");
  EXPECT_EQ(s.SMSC, "8613800100500");
  EXPECT_EQ(s.RecordSms, 1);
  // The relative path is placed under the program folder, its backslash becomes a slash and a
  // closing slash is added.
  EXPECT_EQ(s.LogFolder(folder), folder + "logs/modem/");
  EXPECT_TRUE(std::filesystem::is_directory(s.LogConfig(folder).logFolder));
  s.LogPath.clear();
  // An empty LogPath falls back to the Log folder.
  EXPECT_EQ(s.LogFolder(folder), folder + "Log/");
}

TEST(ModemSettingsForm, RestartMessageOnlyForPortOrRate) {
  std::string folder = test::MakeTempFolder();
  ModemSettings s;
  ModemSettingsForm form = FormOf(s);
  form.RecordSms = true;
  // Changing just the log check needs no restart, so the result is false.
  EXPECT_FALSE(ApplyModemSettingsForm(s, form, folder));
  form.RATE = "14400";  // typed, not among the entries: stored as typed
  EXPECT_TRUE(ApplyModemSettingsForm(s, form, folder));
  ProfileFile ini = ProfileFile::Load(folder + "Config.ini");
  EXPECT_EQ(ini.GetString("SMS", "RATE", ""), "14400");
  // No Config.ini existed before, and the fallback here is empty, so COM1 was really written to
  // the file.
  EXPECT_EQ(ini.GetString("SMS", "COM", ""), "COM1");
  EXPECT_EQ(ini.GetInt("Log", "RecordSms", 0), 1);
  form.COM = "COM3";
  EXPECT_TRUE(ApplyModemSettingsForm(s, form, folder));
  EXPECT_EQ(ModemRateChoices().size(), 12u);
  EXPECT_EQ(ModemPortChoices().front(), "COM1");
}

}  // namespace
}  // namespace corvane::gannet
