/*
 * Tests the modem command channel and the serial port under it against a simulated modem that is
 * opened through a device path like a real line. A test sets the simulator's behaviour, opens the
 * port, usually does the handshake, and then sends commands or a message PDU. Answers are gathered
 * by calling CollectResponse repeatedly on one buffer: 0 means not finished, 1 a final OK, -1 an
 * error, an overfull buffer or a broken line. Results are checked on both sides: what the channel
 * returns or logs, and which commands and PDUs the simulator received.
 */
#include "modem/AtChannel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ModemSimulator.h"
#include "ModemTestSupport.h"
#include "modem/ModemAnswer.h"
#include "modem/PduCodec.h"
#include "TestPdu.h"

// POSIX leaves this declaration to the program; it hands our own environment to the spawned
// command.
extern char** environ;

namespace corvane::gannet {
namespace {

using test::ModemSimulator;

class AtChannelTest : public ::testing::Test {
 protected:
  // Log settings are set through a free function, so each test points them at its own new folder.
  // Text that ReadLog finds there then comes from this test.
  void SetUp() override {
    folder_ = test::MakeTempFolder();
    ModemLogConfig config;
    config.recordSms = 1;
    config.logFolder = folder_;
    SetModemLogConfig(config);
  }
  void Open(ModemSimulator& sim) {
    // Short waits keep the failing cases quick: a missing prompt is given up after 3 tries of 50
    // ms. A test that needs a pause in an answer must make it longer than these 150 ms.
    port_.readBaseMs = 150;
    ASSERT_TRUE(port_.OpenPort(sim.DevicePath(), 115200)) << port_.error();
    channel_.promptTries = 3;
    channel_.promptWaitMs = 50;
  }
  ModemMessage Message() {
    ModemMessage m = EmptyModemMessage();
    SetField(m.szSmsc, "8613800100500");
    SetField(m.szPeer, "8613912345678");
    m.nDcs = 8;
    SetField(m.szText, "abc");
    return m;
  }
  std::string folder_;
  SerialPort port_;
  // The channel is built on port_, which therefore has to be declared before it.
  AtChannel channel_{port_};
};

TEST(SerialDevicePath, MapsComNamesToSerialDevices) {
  EXPECT_EQ(SerialDevicePath("COM1"), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath("COM9"), "/dev/ttyS8");
  // A single digit is mapped, one lower than the COM number. Anything else, COM10 included, is
  // passed on unchanged as a path.
  EXPECT_EQ(SerialDevicePath("COM10"), "COM10");
  EXPECT_EQ(SerialDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
}

TEST(SerialPortTest, RefusesWhatIsNotATerminal) {
  SerialPort port;
  // This device exists and can be opened, so the refusal comes from the terminal check, as the
  // error text shows. The path further down fails because there is nothing to open.
  EXPECT_FALSE(port.OpenPort("/dev/null", 9600));
  EXPECT_NE(port.error().find("not a terminal"), std::string::npos);
  EXPECT_FALSE(port.OpenPort("/nonexistent/tty", 9600));
}

// Exit code of `dd` opening `path` as the user nobody (root is not held off
// by an exclusive line); -1 when that cannot be tried.
int OpenAsNobody(const std::string& path) {
  std::string input = "if=" + path;
  // With count=0 dd opens its input and copies nothing, so the exit code tells whether the open
  // worked and no byte is taken from the line.
  const char* argv[] = {"runuser",     "-u",           "nobody",  "--",          "dd",
                        input.c_str(), "of=/dev/null", "count=0", "status=none", nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // A refused open is an expected outcome here, so its message on stderr is kept out of the test
  // output.
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int spawned = posix_spawnp(&pid, "runuser", &quiet, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and is reported as -1 too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SerialPortTest, HoldsTheLineExclusively) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a second opener as nobody";
  test::ModemSimulator sim;
  // Everyone may open the device from here on, so a later refusal cannot be due to file
  // permissions.
  chmod(sim.DevicePath().c_str(), 0666);
  // The same open must succeed while the line is free; without this check a failure below would
  // prove nothing about the exclusive hold.
  if (OpenAsNobody(sim.DevicePath()) != 0) GTEST_SKIP() << "runuser cannot open the line as nobody here";
  {
    SerialPort port;
    ASSERT_TRUE(port.OpenPort(sim.DevicePath(), 9600));
    EXPECT_NE(OpenAsNobody(sim.DevicePath()), 0);
  }
  EXPECT_EQ(OpenAsNobody(sim.DevicePath()), 0);  // closed: free again
}

TEST_F(AtChannelTest, HandshakeWithAModemThatEchoes) {
  ModemSimulator sim;
  Open(sim);
  EXPECT_TRUE(channel_.Handshake());
  // The order counts: first a sign of life, then echo off so that answers no longer begin with the
  // command, then PDU mode, which the message commands rely on.
  EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"AT", "ATE0", "AT+CMGF=0"}));
}

TEST_F(AtChannelTest, HandshakeFailsOnSilenceAndOnNoise) {
  for (bool silent : {true, false}) {
    test::SimulatorBehaviour b;
    b.silent = silent;
    // Exactly one of the two faults is on in each round: no answer at all, or answers that must
    // not be mistaken for OK.
    b.randomAnswers = !silent;
    ModemSimulator sim(b);
    Open(sim);
    EXPECT_FALSE(channel_.Handshake()) << silent;
    // The port is a member and the simulator belongs to this round, so the port is closed before
    // its other end goes away and the next round opens it anew.
    port_.ClosePort();
  }
}

TEST_F(AtChannelTest, ReadModemInfoTakesTheDigitsAfterPlus86) {
  struct Case {
    std::string answer, smsc;
  };
  // The digits between +86 and the closing quote are taken: "+8613800100500" gives the 11 digits
  // 13800100500. Seventeen digits after +86, as in the last case, are too many and give "ERROR",
  // the same text as for a refused command.
  const std::vector<Case> cases = {
      {"\r\n+CSCA: \"+8613800100500\",145\r\n\r\nOK\r\n", "13800100500"},
      {"\r\n+CSCA: \"+447785016005\",145\r\n\r\nOK\r\n", "ERROR"},  // no +86: whole answer, too long
      {"\r\nERROR\r\n", "ERROR"},
      {"\r\n+CSCA: \"+8612345678901234567\",145\r\n\r\nOK\r\n", "ERROR"},
  };
  for (const auto& c : cases) {
    test::SimulatorBehaviour b;
    b.cscaAnswer = c.answer;
    ModemSimulator sim(b);
    Open(sim);
    ASSERT_TRUE(channel_.Handshake());
    EXPECT_EQ(channel_.ReadModemInfo(), c.smsc) << c.answer;
    port_.ClosePort();
  }
  EXPECT_NE(test::ReadLog(folder_).find("AT+CGMM\r 读取模块标识: \r\nSIMCOM_SIM800"), std::string::npos);
}

TEST_F(AtChannelTest, CollectResponseWaitsForTheFinalOkOfASplitAnswer) {
  test::SimulatorBehaviour b;
  // The pause is longer than the port's 150 ms read wait, so the first read ends between the two
  // halves of the answer.
  b.splitPauseMs = 400;
  ModemSimulator sim(b);
  Open(sim);
  port_.WritePort("AT+CSQ\r");
  ResponseBuffer buffer;
  EXPECT_EQ(channel_.CollectResponse(buffer), 0);
  int second = 0;
  // The same buffer is passed again, so the second half joins the first and the final OK is judged
  // on the whole text.
  for (int i = 0; i < 10 && second == 0; ++i) second = channel_.CollectResponse(buffer);
  EXPECT_EQ(second, 1);
  EXPECT_NE(buffer.Text().find("+CSQ: 21,0"), std::string_view::npos);
}

TEST_F(AtChannelTest, CollectResponseSeesErrorAndAFailedLine) {
  ModemSimulator sim;
  Open(sim);
  ASSERT_TRUE(channel_.Handshake());
  port_.WritePort("AT+NOSUCH\r");
  ResponseBuffer buffer;
  EXPECT_EQ(channel_.CollectResponse(buffer), -1);
  sim.HangUp();
  // Without clearing, the ERROR already in the buffer would give -1 by itself, and the lost line
  // would not be tested.
  buffer.Clear();
  EXPECT_EQ(channel_.CollectResponse(buffer), -1);
  EXPECT_TRUE(port_.Broken());
  EXPECT_NE(test::ReadLog(folder_).find("串口读取失败"), std::string::npos);
}

TEST_F(AtChannelTest, AnswerLongerThanTheBufferFailsTheCommand) {
  ModemSimulator sim;
  std::string text(70, 'x');
  // Each text of 70 characters takes 140 bytes in UCS-2, which is 280 hex digits. Eighty of them
  // make 22400 characters, more than the 16384 the buffer has.
  for (int i = 1; i <= 80; ++i) sim.Store(i, test::Ucs2DeliverPdu("8613912345678", "12050113451032", text));
  Open(sim);
  ASSERT_TRUE(channel_.Handshake());
  channel_.RequestMessageList();
  ResponseBuffer buffer;
  int r = 0;
  for (int i = 0; i < 400 && r == 0; ++i) r = channel_.CollectResponse(buffer);
  EXPECT_EQ(r, -1);
  // The count stays below the size and the last byte stays zero, so the text is still terminated
  // after the overflow.
  EXPECT_LT(buffer.nCount, ResponseBuffer::kSize);
  EXPECT_EQ(buffer.data[ResponseBuffer::kSize - 1], '\0');
  EXPECT_NE(test::ReadLog(folder_).find("应答超过16384字节"), std::string::npos);
}

TEST_F(AtChannelTest, SubmitPduWritesThePduAfterThePrompt) {
  ModemSimulator sim;
  Open(sim);
  ASSERT_TRUE(channel_.Handshake());
  ModemMessage m = Message();
  std::string pdu = EncodeSubmitPdu(m);
  // The result counts the bytes written after the prompt: the PDU and one more that ends the
  // input. It does not say that the modem accepted the message; that comes with the final answer
  // collected below.
  EXPECT_EQ(channel_.SubmitPdu(&m), static_cast<int>(pdu.size() + 1));
  ResponseBuffer buffer;
  int r = 0;
  for (int i = 0; i < 20 && r == 0; ++i) r = channel_.CollectResponse(buffer);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(sim.Submitted(), std::vector<std::string>{pdu});
  // The length announced in the command leaves out the service centre part at the front of the
  // PDU, so it is not simply half the number of hex digits.
  EXPECT_EQ(sim.SubmitLengths(), std::vector<int>{SubmitTpduLength(pdu)});
}

// Real modems put unsolicited lines anywhere, the prompt's read included.
TEST_F(AtChannelTest, SubmitPduFindsThePromptAmongUnsolicitedLines) {
  test::SimulatorBehaviour b;
  b.gluedPrompt = true;
  b.ringAfterAnswers = true;
  ModemSimulator sim(b);
  Open(sim);
  ASSERT_TRUE(channel_.Handshake());
  ModemMessage m = Message();
  std::string pdu = EncodeSubmitPdu(m);
  EXPECT_EQ(channel_.SubmitPdu(&m), static_cast<int>(pdu.size() + 1));
  ResponseBuffer buffer;
  int r = 0;
  for (int i = 0; i < 20 && r == 0; ++i) r = channel_.CollectResponse(buffer);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(sim.Submitted(), std::vector<std::string>{pdu});
}

// A result is taken from complete lines: "OK" without its line end is still 0, since more may be
// arriving. Notices before or after a final code do not change it, and a +CMT notice with its PDU
// line is no result.
TEST(AnswerState, SkipsUnsolicitedLinesAndKnowsEveryFinalCode) {
  struct Case {
    std::string answer;
    int state;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"\r\nOK\r\n", 1, ""},
      {"\r\n+CSQ: 21,0\r\n\r\nOK\r\n\r\n+CMTI: \"SM\",3\r\n", 1, ""},
      {"\r\nRING\r\n", 0, ""},
      {"\r\nOK", 0, ""},
      {"\r\n+CMT: ,24\r\n0891683108100005F0040D91683119325476F80000\r\n", 0, ""},
      {"\r\nERROR\r\n", -1, "ERROR"},
      {"\r\n+CMTI: \"SM\",4\r\n\r\n+CMS ERROR: 302\r\n", -1, "+CMS ERROR: 302"},
      {"\r\n+CME ERROR: 10\r\n", -1, "+CME ERROR: 10"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(FinalResult(c.answer, &error), c.state) << c.answer;
    EXPECT_EQ(error, c.error) << c.answer;
  }
  EXPECT_TRUE(HasPrompt("\r\n+CMTI: \"SM\",3\r\n\r\n> "));
  EXPECT_TRUE(HasPrompt("> "));
  // A ">" inside a quoted text must not pass for the prompt, or the PDU would be written while the
  // modem is not waiting for it.
  EXPECT_FALSE(HasPrompt("\r\n+CUSD: 0,\"a> b\"\r\n"));
}

// A modem that swallows the prompt stays in PDU input; ESC and "AT" until
// OK bring it back, so the next command works.
TEST_F(AtChannelTest, AnAbandonedSubmissionLeavesTheModemInCommandMode) {
  test::SimulatorBehaviour b;
  b.noPrompt = true;
  ModemSimulator sim(b);
  Open(sim);
  ASSERT_TRUE(channel_.Handshake());
  ModemMessage m = Message();
  // Zero means that no PDU was written.
  EXPECT_EQ(channel_.SubmitPdu(&m), 0);
  EXPECT_EQ(sim.Escapes(), 1);
  // The exact answer shows that nothing from the abandoned submission, neither leftover text nor
  // an extra OK, is still waiting on the line.
  EXPECT_EQ(channel_.ExecuteAtCommand("AT+CSQ"), "\r\n+CSQ: 21,0\r\n\r\nOK\r\n");
}

TEST_F(AtChannelTest, AnErrorToTheSubmissionIsTheModemsText) {
  test::SimulatorBehaviour b;
  b.cmgsError = "+CMS ERROR: 500";
  ModemSimulator sim(b);
  Open(sim);
  ASSERT_TRUE(channel_.Handshake());
  ModemMessage m = Message();
  EXPECT_EQ(channel_.SubmitPdu(&m), 0);
  EXPECT_EQ(channel_.submitError(), "+CMS ERROR: 500");
  // The modem answered with an error in place of the prompt, so it never entered PDU input and no
  // ESC is needed to leave it.
  EXPECT_EQ(sim.Escapes(), 0);
}

TEST_F(AtChannelTest, ExecuteAtCommandReturnsOneRead) {
  ModemSimulator sim;
  Open(sim);
  ASSERT_TRUE(channel_.Handshake());
  EXPECT_EQ(channel_.ExecuteAtCommand("AT+CSQ"), "\r\n+CSQ: 21,0\r\n\r\nOK\r\n");
  channel_.DeleteMessage(4);
  // The pause gives the simulator time to read the delete command before its list is looked at.
  usleep(100000);
  EXPECT_EQ(sim.Commands().back(), "AT+CMGD=4");
}

}  // namespace
}  // namespace corvane::gannet
