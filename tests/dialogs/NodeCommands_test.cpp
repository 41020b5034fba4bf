/*
 * Checks which programs and arguments are chosen for a node, and which status or empty result
 * comes back when a launch is refused. Nothing is started: the tests compare the decisions
 * themselves. Node() builds the host records and Argv() flattens a decision into one list, while
 * settings_ starts fresh for each test and is changed step by step within it. The remaining tests
 * cover address checks, icon placement and link forms.
 */
#include "dialogs/NodeCommands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace corvane {
namespace {

class NodeCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name holds only the process id, so tests in one process reuse the path; TearDown()
    // empties it between them.
    folder_ = (std::filesystem::temp_directory_path() / ("nodecmd_" + std::to_string(getpid()))).string() + "/";
    std::filesystem::create_directories(folder_);
    settings_ = std::make_unique<AppSettings>(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Starts from a zeroed record and sets the address count to match the text, so an empty address
  // also means a count of 0.
  static HOSTINFO Node(const std::string& address, int type = 0) {
    HOSTINFO h = ZeroHostInfo();
    h.nType = type;
    SetText(h.addr[0].szAddr, address);
    h.nAddrCount = address.empty() ? 0 : 1;
    return h;
  }
  std::string folder_;
  std::unique_ptr<AppSettings> settings_;
};

// A refused decision gives an empty list, so a comparison fails cleanly instead of reading an
// absent launch.
std::vector<std::string> Argv(const ToolDecision& d) {
  if (!d.launch) return {};
  std::vector<std::string> argv{d.launch->program};
  argv.insert(argv.end(), d.launch->args.begin(), d.launch->args.end());
  return argv;
}

TEST_F(NodeCommandsTest, ToolsGetArgumentVectors) {
  const HOSTINFO node = Node("192.0.2.7");
  EXPECT_EQ(Argv(DecideNodeTool(NodeTool::kTelnet, &node, false, *settings_)),
            (std::vector<std::string>{"x-terminal-emulator", "-e", "telnet", "192.0.2.7", "23"}));
  EXPECT_EQ(Argv(DecideNodeTool(NodeTool::kPingTest, &node, false, *settings_)),
            (std::vector<std::string>{"x-terminal-emulator", "-e", "ping", "192.0.2.7"}));
  EXPECT_EQ(Argv(DecideNodeTool(NodeTool::kRemoteDesktop, &node, false, *settings_)),
            (std::vector<std::string>{"xfreerdp", "/v:192.0.2.7:3389"}));
  // The uneven spaces must not produce empty arguments: the command splits into exactly "xterm",
  // "-hold" and "-e".
  settings_->TerminalCommand = "  xterm   -hold -e ";
  settings_->TelnetExeFile = "/usr/bin/telnet";
  settings_->TelnetPort = 2323;
  EXPECT_EQ(Argv(DecideNodeTool(NodeTool::kTelnet, &node, false, *settings_)),
            (std::vector<std::string>{"xterm", "-hold", "-e", "/usr/bin/telnet", "192.0.2.7", "2323"}));
}

TEST_F(NodeCommandsTest, RefusalsAndTheirStatusTexts) {
  const HOSTINFO good = Node("host-1.example.test");
  const HOSTINFO local = Node("192.0.2.1", kNodeTypeLocal);
  const HOSTINFO empty = Node("");
  // A leading dash would be taken as an option by the program that receives the address.
  const HOSTINFO dash = Node("-oProxyCommand=x");
  const HOSTINFO semi = Node("a;rm");
  for (NodeTool tool : {NodeTool::kTelnet, NodeTool::kPingTest, NodeTool::kRemoteDesktop}) {
    EXPECT_EQ(DecideNodeTool(tool, nullptr, false, *settings_).status, kSelectNodeFirst);
    EXPECT_EQ(DecideNodeTool(tool, &local, false, *settings_).status, kSelectNodeFirst);
    // The true flag alone refuses a node that is otherwise accepted, as the last check in this
    // loop shows.
    EXPECT_EQ(DecideNodeTool(tool, &good, true, *settings_).status, kSelectNodeFirst);
    EXPECT_EQ(DecideNodeTool(tool, &empty, false, *settings_).status, kNodeAddressEmpty);
    for (const HOSTINFO* bad : {&dash, &semi}) {
      const ToolDecision d = DecideNodeTool(tool, bad, false, *settings_);
      EXPECT_FALSE(d.launch);
      // rfind with position 0 is a prefix test, so the status may carry more text after the
      // constant.
      EXPECT_EQ(d.status.rfind(kAddressRefused, 0), 0u) << d.status;
    }
    EXPECT_TRUE(DecideNodeTool(tool, &good, false, *settings_).launch);
  }
  // Both sides of the upper port limit: 65534 is accepted and 65535 refused.
  settings_->TelnetPort = 65534;
  EXPECT_TRUE(DecideNodeTool(NodeTool::kTelnet, &good, false, *settings_).launch);
  settings_->TelnetPort = 65535;
  EXPECT_EQ(DecideNodeTool(NodeTool::kTelnet, &good, false, *settings_).status, kTelnetPortWrong);
  // The port is made valid again first, so the next refusal can only come from the empty program
  // name.
  settings_->TelnetPort = 23;
  settings_->TelnetExeFile = "";
  EXPECT_EQ(DecideNodeTool(NodeTool::kTelnet, &good, false, *settings_).status, kNoTelnetProgram);
  // Ping is used here because the telnet program is still empty and would be refused for that
  // reason.
  settings_->TerminalCommand = " ";
  EXPECT_EQ(DecideNodeTool(NodeTool::kPingTest, &good, false, *settings_).status, kNoToolCommand);
}

TEST_F(NodeCommandsTest, ToolAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"192.0.2.1", true},  {"router.example.test", true}, {"r_1", true},      {"-x", false},
      {"", false},          {"a b", false},                {"a;b", false},     {"$(x)", false},
      {"a\nb", false},      {"192.0.2.1:22", false},       {"路由器", false},
  };
  for (auto [address, ok] : cases) EXPECT_EQ(IsToolAddress(address), ok) << address;
  // 254 characters is one more than a DNS name may have in text form.
  EXPECT_FALSE(IsToolAddress(std::string(254, 'a')));
}

TEST_F(NodeCommandsTest, HistoraGetsTheFirstAddressOnly) {
  HOSTINFO two = Node("192.0.2.5");
  SetText(two.addr[1].szAddr, "192.0.2.6");
  // Node() counts one address at most, so the second has to be counted by hand.
  two.nAddrCount = 2;
  const auto launch = HistoraLaunch(&two, false);
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->program, "histora");
  EXPECT_EQ(launch->args, std::vector<std::string>{"192.0.2.5"});
  const HOSTINFO local = Node("192.0.2.1", kNodeTypeLocal), none = Node(""), dash = Node("-net");
  EXPECT_FALSE(HistoraLaunch(&local, false));
  EXPECT_FALSE(HistoraLaunch(&none, false));
  EXPECT_FALSE(HistoraLaunch(&dash, false)) << "an address must not turn into a switch";
  EXPECT_FALSE(HistoraLaunch(nullptr, false));
}

// The point gives the left edge and the vertical middle: 50 - 16 = 34 and 50 + 16 = 66. An odd
// height loses a pixel, since 33 / 2 is 16 on both sides: 10 - 16 = -6 and 10 + 16 = 26, so the
// rectangle is 32 high.
TEST_F(NodeCommandsTest, NewNodeRectangleUsesIntegerHalves) {
  EXPECT_EQ(NewNodeIconRect(100, 50, 32, 32), (RECT32{100, 34, 132, 66}));
  EXPECT_EQ(NewNodeIconRect(10, 10, 48, 33), (RECT32{10, -6, 58, 26}));
}

TEST_F(NodeCommandsTest, LinkForms) {
  // Empty text gives a link that is present but empty, unlike "just text" below, which gives none.
  EXPECT_EQ(LinkOfText(""), std::string());
  EXPECT_EQ(LinkOfText("https://corvane.example.test"), "https://corvane.example.test");
  EXPECT_EQ(LinkOfText("admin@example.test"), "mailto:admin@example.test");
  EXPECT_EQ(LinkOfText("QQ:12345"), "tencent://message/?uin=12345&Site=Corvane&Menu=yes");
  EXPECT_FALSE(LinkOfText("just text"));
  EXPECT_TRUE(IsOpenableLink("http://x"));
  EXPECT_TRUE(IsOpenableLink("mailto:a@b"));
  // LinkOfText() builds links of this form, but they don't count as openable.
  EXPECT_FALSE(IsOpenableLink("tencent://message/?uin=1"));
  EXPECT_FALSE(IsOpenableLink("file:///etc/passwd"));
  // The scheme must stand at the start; "http" further on in the text isn't enough.
  EXPECT_FALSE(IsOpenableLink("javascript:http"));
}

}  // namespace
}  // namespace corvane
