// "mbtool notify send": Kestrel loaded from the build folder with the
// test's own program folder, a recording postrider stand-in in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "../tools/MbtoolRun.h"

namespace corvane::kestrel {
namespace {

// Two sends and one bad call share a program folder, so the script's record has to stay empty
// until the mail step.
TEST(MbtoolNotify, PrintsTheResultAndTheLastError) {
  corvane::test::TempFolder home;
  // No library of this name exists, so the SMS ends in the modem-not-open text checked below.
  corvane::test::WriteFile(home.path() + "Config.ini",
                           "[Notify]\r\nIsSms=1\r\nSmsDll=libabsent.so\r\nAlertAddress=13800000000\r\n");
  const std::string record = home.path() + "postrider.args";
  corvane::test::WriteFile(home.path() + "postrider",
                           "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n");
  chmod((home.path() + "postrider").c_str(), 0755);

  auto r = corvane::test::RunMbtool({"notify", "send", "--folder", home.path(), "<msg>告警</msg>", "1"},
                                    home.path());
  // The exit status is the reverse of the printed result: 0 gives status 1 here, and 1 gives
  // status 0 for the mail.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, "0\n短信猫未打开，(13800000000) 短信未发送: 告警\n");

  r = corvane::test::RunMbtool({"notify", "send", "--folder", home.path(),
                                "<addr>ops@example.com</addr><msg>m;1</msg><title>标题</title>", "2"},
                               home.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 2), "1\n");
  // postrider is a process of its own and may write after mbtool has returned, so the record is
  // polled for up to 5 seconds (500 times 10 ms).
  for (int i = 0; i < 500 && corvane::test::ReadFile(record).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(corvane::test::ReadFile(record), "MailTo;0;ops@example.com;标题;m;1\n");

  // With x in the place of the 1 or 2 above, the run ends with status 2, distinct from the 1 of a
  // failed send.
  r = corvane::test::RunMbtool({"notify", "send", "text", "x"}, home.path());
  EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace corvane::kestrel
