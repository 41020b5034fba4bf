// mbtool pdu and sms as a user runs them; sms over the pseudo-terminal modem.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ModemSimulator.h"
#include "ModemTestSupport.h"
#include "TestPdu.h"

extern char** environ;

namespace corvane::gannet {
namespace {

const std::string kMbtool = CORVANE_BIN_DIR "/mbtool";

// A running mbtool with its standard output on a pipe.
class Mbtool {
 public:
  // `withErrors`: standard error goes into the same output.
  explicit Mbtool(std::vector<std::string> args, bool withErrors = false) {
    args.insert(args.begin(), kMbtool);
    // The pointers lead into args, which lives until the constructor ends, well past the spawn.
    // The insertion above comes first because it may move the strings.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // Without a pipe, pid_ and out_ stay at -1 and no process is started.
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order added: standard output, and on request standard
    // error, take the pipe's write end.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (withErrors) posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawn(&pid_, kMbtool.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end. Otherwise the pipe would never report its
    // end after the child exits, and ReadUntil would run to its time limit.
    close(fds[1]);
    out_ = fds[0];
  }
  // A program that no one waited for is killed and reaped, so a failed test leaves no process
  // behind. Wait sets pid_ to -1, which skips this.
  ~Mbtool() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  // Output read until `text` appears or `ms` pass.
  std::string ReadUntil(const std::string& text, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Output adds up over calls, so text read earlier also counts as found. The short poll lets
    // the deadline be checked about every 50 ms.
    while (output_.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd pfd{out_, POLLIN, 0};
      if (poll(&pfd, 1, 50) <= 0) continue;
      char buf[512];
      ssize_t n = read(out_, buf, sizeof buf);
      // Nothing more comes once the child has closed its output; what was read so far is returned.
      if (n <= 0) break;
      output_.append(buf, static_cast<size_t>(n));
    }
    return output_;
  }
  // Gives the exit code, or -1 when a signal ended the program. Nothing is read meanwhile, so a
  // program waited for before its output is read must print no more than the pipe holds.
  int Wait(int signal = 0) {
    if (signal) kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

class MbtoolModem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kMbtool.c_str(), X_OK) != 0) GTEST_SKIP() << "mbtool is not built";
  }
  std::string folder_ = test::MakeTempFolder();
};

TEST_F(MbtoolModem, PduEncodeAndDecode) {
  Mbtool encode({"pdu", "encode", "--smsc", "+8613800100500", "8613912345678", "abc"});
  EXPECT_EQ(encode.Wait(), 0);
  // The text waited for never appears, so reading goes on to the end of the output. The command's
  // length leaves out the nine octets of the SMSC part: 30 - 9 = 21.
  EXPECT_EQ(encode.ReadUntil("(to the end)", 5000),
            "0891683108100005F011000D91683119325476F800080006006100620063\nAT+CMGS=21\n");
  // National numbers get 86; "+" and "00" numbers stay international.
  struct Case {
    std::string phone, address;
  };
  // The first address octet counts digits: 13912345678 grows to 13 with its 86, hence 0D, while
  // 447700900123 has 12, hence 0C. Digits are swapped in pairs, and an odd count is filled up with
  // F.
  for (const Case& c : std::vector<Case>{{"13912345678", "0D91683119325476F8"},
                                         {"+447700900123", "0C91447700091032"},
                                         {"00447700900123", "0C91447700091032"}}) {
    Mbtool number({"pdu", "encode", "--smsc", "13800100500", c.phone, "abc"});
    EXPECT_EQ(number.Wait(), 0);
    std::string want = "0891683108100005F01100" + c.address;
    EXPECT_EQ(number.ReadUntil("(to the end)", 5000).substr(0, want.size()), want)
        << c.phone;
  }
  std::string pdu = test::Ucs2DeliverPdu("8613912345678", "12050113451032", "告警\"");
  Mbtool decode({"pdu", "decode", pdu});
  std::string json = decode.ReadUntil("}\n", 5000);
  EXPECT_EQ(decode.Wait(), 0);
  EXPECT_EQ(json,
            "{\"smsc\":\"8613800100500\",\"sender\":\"8613912345678\",\"pid\":0,\"dcs\":8,"
            "\"timestamp\":\"12050113451032\",\"text\":\"告警\\\"\",\"complete\":true}\n");
  // Four hex digits are the last UCS2 character. The length octet still promises three, so the
  // text is reported as incomplete and the exit code is 1.
  Mbtool lying({"pdu", "decode", pdu.substr(0, pdu.size() - 4)});
  EXPECT_NE(lying.ReadUntil("}\n", 5000).find("\"complete\":false"), std::string::npos);
  EXPECT_EQ(lying.Wait(), 1);
}

TEST_F(MbtoolModem, SmsSendPrintsTheResultLast) {
  test::ModemSimulator sim;
  Mbtool send({"sms", "send", "--folder", folder_, "--device", sim.DevicePath(), "--rate", "115200",
               "13912345678", "服务器恢复"});
  EXPECT_EQ(send.ReadUntil("1\n", 15000), "1\n");
  EXPECT_EQ(send.Wait(), 0);
  EXPECT_EQ(sim.Submitted().size(), 1u);

  test::SimulatorBehaviour b;
  b.failSubmits = -1;
  test::ModemSimulator failing(b);
  Mbtool fail({"sms", "send", "--folder", folder_, "--device", failing.DevicePath(), "13912345678", "x"});
  // One line per failed attempt, three in all, and then exit code 1.
  EXPECT_EQ(fail.ReadUntil("0\n0\n0\n", 15000), "0\n0\n0\n");
  EXPECT_EQ(fail.Wait(), 1);
}

TEST_F(MbtoolModem, SmsListenPrintsEachMessageAsItArrives) {
  test::ModemSimulator sim;
  sim.Store(2, test::Ucs2DeliverPdu("8613912345678", "12050113451032", "机房断电"));
  Mbtool listen({"sms", "listen", "--folder", folder_, "--device", sim.DevicePath()});
  std::string line = listen.ReadUntil("\n", 15000);
  // The sender loses its 86, and the time is built from the first twelve digits of the timestamp,
  // leaving out the final 32.
  EXPECT_EQ(
      line,
      "{\"index\":2,\"sender\":\"13912345678\",\"time\":\"2012-05-01 13:45:10\",\"content\":\"机房断电\"}\n");
  // Exit code 0 shows that the program handled SIGTERM itself; being ended by the signal would
  // give -1.
  EXPECT_EQ(listen.Wait(SIGTERM), 0);
}

TEST_F(MbtoolModem, SmsListenSaysWhenTheModemIsLost) {
  test::ModemSimulator sim;
  Mbtool listen({"sms", "listen", "--folder", folder_, "--device", sim.DevicePath(), "--rate", "115200"}, true);
  // A hang-up before the start is complete would test a failed start, not a lost connection.
  usleep(1000000);  // started
  sim.HangUp();
  std::string out = listen.ReadUntil("reconnecting", 15000);
  EXPECT_NE(out.find("mbtool: the modem is lost (短信猫连接中断"), std::string::npos) << out;
  EXPECT_EQ(listen.Wait(SIGTERM), 0);
}

TEST_F(MbtoolModem, SmsSendRefusesBadInputBeforeTheLine) {
  // This path can be opened but never answers a command, so the send must end with exit code 1.
  Mbtool noModem({"sms", "send", "--folder", folder_, "--device", "/dev/null", "13912345678", "x"});
  EXPECT_EQ(noModem.Wait(), 1);
  test::ModemSimulator sim;
  Mbtool emoji({"sms", "send", "--folder", folder_, "--device", sim.DevicePath(), "13912345678", "ok 😀"});
  EXPECT_EQ(emoji.Wait(), 1);
  // One SMS holds 140 octets, which is 70 UCS2 characters, so 71 is the first length that does not
  // fit.
  Mbtool tooLong({"sms", "send", "--folder", folder_, "--device", sim.DevicePath(), "13912345678",
                  std::string(71, 'a')});
  EXPECT_EQ(tooLong.Wait(), 1);
  EXPECT_TRUE(sim.Submitted().empty());
  // No submit command was even begun, so the refusal came before any text went to the modem.
  EXPECT_EQ(sim.CountOf("AT+CMGS"), 0);
}

}  // namespace
}  // namespace corvane::gannet
