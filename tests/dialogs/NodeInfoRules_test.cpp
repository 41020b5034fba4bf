/*
 * Exercises the node dialog's rules on plain values, with no widget created: a test fills a zeroed
 * HOSTINFO, passes it with the contents of the boxes to a read-back function, and checks both the
 * answer and the record. A read-back gives an empty optional when it accepts the page and a
 * PageRefusal when it does not, and a refused page must leave the record as it was. Name lookup,
 * the clock and the test for a taken icon number come in as lambdas, so these rules run without a
 * network or real waiting. Only the picture copy test works on real files, in a temp folder named
 * after the process id.
 */
#include "dialogs/NodeInfoRules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/Rights.h"

namespace corvane {
namespace {

// Fills the slots from 0 upward and sets nAddrCount to match. The loop does not check the number
// of slots, so keep the list within what the record can hold; the tests pass at most two.
HOSTINFO Node(std::vector<std::string> addrs = {}) {
  HOSTINFO h = ZeroHostInfo();
  for (size_t i = 0; i < addrs.size(); ++i) SetText(h.addr[i].szAddr, addrs[i]);
  h.nAddrCount = static_cast<int32_t>(addrs.size());
  return h;
}

std::vector<std::string> Addresses(const HOSTINFO& h) {
  std::vector<std::string> out;
  for (int i = 0; i < AddrCount(h); ++i) out.push_back(GetText(h.addr[i].szAddr));
  return out;
}

// The rows fix how the address box is split: the full-width comma counts like the ASCII one,
// blanks around an entry go, and empty entries are dropped. Duplicates are compared as whole
// entries, so "1.1,11.1" passes while "a,b,a" is refused and the message names a. Eight entries
// fit and nine do not; an entry of 48 characters is too long. A name alone or an address alone is
// enough, but two boxes holding only blanks are refused.
TEST(NodeInfoRulesTest, BasicPageAddressRules) {
  struct Case {
    const char* name;
    std::string addresses;
    std::optional<std::vector<std::string>> stored;  // nullopt: refused
    std::string message;
  } cases[] = {
      {"n", " 192.0.2.1 ， 192.0.2.2 ", std::vector<std::string>{"192.0.2.1", "192.0.2.2"}, ""},
      {"n", "192.0.2.1,,192.0.2.2,", std::vector<std::string>{"192.0.2.1", "192.0.2.2"}, ""},
      {"n", "1.1,11.1", std::vector<std::string>{"1.1", "11.1"}, ""},  // a tail is no duplicate
      {"n", "192.0.2.1,192.0.2.1", std::nullopt, std::string(kDuplicateAddress) + "192.0.2.1"},
      {"n", "a,b,a", std::nullopt, std::string(kDuplicateAddress) + "a"},
      {"n", "1,2,3,4,5,6,7,8", std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}, ""},
      {"n", "1,2,3,4,5,6,7,8,9", std::nullopt, "最多只能输入8个地址!"},
      {"only name", "", std::vector<std::string>{}, ""},
      {"", "192.0.2.9", std::vector<std::string>{"192.0.2.9"}, ""},
      {"  ", "  ", std::nullopt, kNameAndAddressEmpty},
      {"n", std::string(48, 'a'), std::nullopt, std::string(kAddressTooLong) + std::string(48, 'a')},
  };
  for (const Case& c : cases) {
    HOSTINFO h = Node({"198.51.100.1", "198.51.100.2"});
    // The 7 is a marker: a successful row replaces or empties the address list, and the counter in
    // slot 0 must still read 7 afterwards.
    h.addr[0].nSent = 7;  // results stay with the slot
    // Positional initialiser: a field inserted into BasicPageBoxes would shift the values here and
    // in the calls further down.
    BasicPageBoxes boxes{c.name, c.addresses, 0, "路由器", false, 0, true, false};
    const std::optional<PageRefusal> refusal = ReadBackBasicPage(boxes, h);
    // The record starts with two known addresses and bLocked 0, and an accepted row turns bLocked
    // to 1, so a page that stored part of its boxes before refusing would show here.
    if (!c.stored) {
      ASSERT_TRUE(refusal) << c.addresses;
      EXPECT_EQ(refusal->message, c.message);
      EXPECT_EQ(Addresses(h), (std::vector<std::string>{"198.51.100.1", "198.51.100.2"})) << "record unchanged";
      EXPECT_EQ(h.bLocked, 0);
      continue;
    }
    // The text after << is evaluated only if the assertion fails, which is when refusal holds a
    // value, so the dereference is valid.
    ASSERT_FALSE(refusal) << c.addresses << ": " << refusal->message;
    EXPECT_EQ(Addresses(h), *c.stored) << c.addresses;
    EXPECT_EQ(h.addr[0].nSent, 7);
    EXPECT_EQ(h.bLocked, 1);
    EXPECT_EQ(GetText(h.szIconName), "路由器");
  }
}

// Besides its text, a refusal carries flags for the dialog: a duplicate sets focusAddresses, and
// going over the count limit sets logTrace.
TEST(NodeInfoRulesTest, RefusalsSayWhereTheFocusGoes) {
  HOSTINFO h = Node();
  auto dup = ReadBackBasicPage({"n", "x,x", 0, "", false, 0, false, false}, h);
  ASSERT_TRUE(dup);
  EXPECT_TRUE(dup->focusAddresses);
  auto many = ReadBackBasicPage({"n", "1,2,3,4,5,6,7,8,9", 0, "", false, 0, false, false}, h);
  ASSERT_TRUE(many);
  EXPECT_TRUE(many->logTrace);
}

// The second read-back runs on the record that already holds 1234 and passes 1234 again, but
// unticked. The result must be 0, so the tick decides and an earlier number does not linger.
TEST(NodeInfoRulesTest, CustomIconNumberIsStoredOnlyWhenTicked) {
  HOSTINFO h = Node();
  ASSERT_FALSE(ReadBackBasicPage({"n", "", 0, "x", true, 1234, false, false}, h));
  EXPECT_EQ(h.nCustomIcon, 1234);
  ASSERT_FALSE(ReadBackBasicPage({"n", "", 0, "x", false, 1234, false, false}, h));
  EXPECT_EQ(h.nCustomIcon, 0);
}

// Both records start with nType 5. What decides is whether szIconName is empty: only then are the
// icon name and nType replaced.
TEST(NodeInfoRulesTest, AddModeGivesTheDefaultIconOnlyForAnEmptyName) {
  HOSTINFO empty = Node();
  empty.nType = 5;
  OpenForAdd(empty);
  EXPECT_EQ(GetText(empty.szIconName), "默认");
  EXPECT_EQ(empty.nType, kNodeTypeDefaultIcon);
  HOSTINFO named = Node();
  SetText(named.szIconName, "交换机");
  named.nType = 5;
  OpenForAdd(named);
  EXPECT_EQ(GetText(named.szIconName), "交换机");
  EXPECT_EQ(named.nType, 5);
}

TEST(NodeInfoRulesTest, StatusTextHasABlockPerCheckedAddress) {
  HOSTINFO h = Node({"192.0.2.1", "192.0.2.2"});
  // This replaces the whole slot, address text included, so the SetText must come after it.
  // Following the empty address: 5 sent, 1 lost, 20 percent, maximum 9, minimum 1, average 4, and
  // state 8, which is worded 丢包较大.
  h.addr[0] = {{}, 5, 1, 20, 9, 1, 4, 8, 0, 0};
  SetText(h.addr[0].szAddr, "192.0.2.1");  // slot 2 was never checked: no block
  const std::string icmp = NodeStatusText(h);
  EXPECT_NE(icmp.find("地    址: 192.0.2.1 \r\n响应时间: 最大 9 ms, 最小 1 ms,平均 4 ms \r\n"), std::string::npos) << icmp;
  EXPECT_NE(icmp.find("丢 包 率: 发送Ping包 5 个，丢失 1 个，丢包率 20%\r\n网络状态: 丢包较大 \r\n"), std::string::npos);
  EXPECT_EQ(icmp.find("192.0.2.2"), std::string::npos);
  EXPECT_EQ(icmp.find("其他信息"), std::string::npos);

  // The same record in TCP mode: the address is shown with its port and the response time is a
  // single figure. The second slot still has no counts, but with state 16 it now gets a block.
  h.bTcpCheck = 1;
  h.nTcpPort = 8080;
  h.addr[1].nState = 16;
  SetText(h.szOtherInfo, "abcd");
  const std::string tcp = NodeStatusText(h);
  EXPECT_NE(tcp.find("TCP 地址: 192.0.2.2:8080 \r\n响应时间: 0 ms\r\n网络状态: TCP连接超时 \r\n"), std::string::npos);
  EXPECT_NE(tcp.find("\r\n其他信息: abcd"), std::string::npos);
  SetText(h.szOtherInfo, "abc");
  EXPECT_EQ(NodeStatusText(h).find("其他信息"), std::string::npos) << "3 bytes are not shown";
}

TEST(NodeInfoRulesTest, StateWords) {
  // The states are matched as whole values, not bit by bit: 3 contains bit 1, yet it gives 网络良好
  // and not the 网络中断 of state 1.
  const std::pair<int, const char*> cases[] = {
      {0, "网络良好"}, {1, "网络中断"}, {4, "响应较慢"}, {8, "丢包较大"}, {16, "TCP连接超时"}, {3, "网络良好"}};
  for (auto [state, word] : cases) EXPECT_EQ(StateWord(state), word) << state;
}

TEST(NodeInfoRulesTest, LookupTakesTheFirstAddressAndStartsOnlyInEditMode) {
  EXPECT_TRUE(StartsLookup(false, "a.bc"));
  EXPECT_FALSE(StartsLookup(false, "abc"));
  EXPECT_FALSE(StartsLookup(true, "192.0.2.1"));
  std::string resolved, located;
  const LookupLines lines = LookupNode(
      "host.test,192.0.2.2", 12, [&](const std::string& a) { return resolved = a, std::string("192.0.2.1"); },
      [&](const std::string& a) { return located = a, std::string("本地"); });
  EXPECT_EQ(resolved, "host.test");
  EXPECT_EQ(located, "192.0.2.1");
  EXPECT_EQ(lines.resolved, "域名解析:192.0.2.1");
  EXPECT_EQ(lines.rtt, "响应时间:12 ms");
  EXPECT_EQ(lines.location, "IP属地:本地");
}

TEST(NodeInfoRulesTest, CustomIconNumberRetriesOnceAfterAMillisecond) {
  long long tick = 500;
  int waits = 0;
  // Number 500 is reported as taken, so the wait callback runs once. It moves the tick to 501
  // instead of sleeping, and 501 is free.
  const int n = NewCustomIconNumber([&] { return tick; }, [](int n) { return n == 500; },
                                    [&] { ++waits, ++tick; });
  EXPECT_EQ(n, 501);
  EXPECT_EQ(waits, 1);
  // A tick of 0 must not be returned as the number, because 0 in nCustomIcon means that the node
  // has no custom icon. For the same reason there is nothing to delete for number 0 below.
  EXPECT_NE(NewCustomIconNumber([] { return 0LL; }, [](int) { return false; }, [] {}), 0);
  EXPECT_TRUE(MayDeleteCustomIcon(5, 0));
  EXPECT_FALSE(MayDeleteCustomIcon(5, kDenyModifyNode)) << "without the modify right the file stays";
  EXPECT_FALSE(MayDeleteCustomIcon(0, 0));
}

TEST(NodeInfoRulesTest, DevicePictureNameStaysInsidePic) {
  HOSTINFO h = Node();
  h.nId = 300;
  // The node name becomes part of a file name, so slashes and dots in it must not lead out of pic.
  // The ending is taken from the last path component of the chosen file: "/tmp/a.j/../p" has dots
  // only in its folders and gets .dat, like a name without an ending. Rows with a null target
  // check the folder only.
  const struct {
    const char* name;
    const char* chosen;
    const char* target;
  } cases[] = {
      {"core", "/tmp/a.JPG", "/p/pic/300_core.JPG"},
      {"../../x", "/tmp/a.bmp", nullptr},
      {"a/b", "/tmp/a.gif", nullptr},
      {"n", "/tmp/noext", "/p/pic/300_n.dat"},
      {"n", "/tmp/a.j/../p", "/p/pic/300_n.dat"},
  };
  for (const auto& c : cases) {
    SetText(h.szName, c.name);
    const std::string target = DevicePictureTarget("/p/", h, c.chosen);
    // Comparing a std::string with a null const char* is undefined, so rows without an exact
    // target must skip this check.
    if (c.target) {
      EXPECT_EQ(target, c.target);
    }
    const std::filesystem::path p(target);
    EXPECT_EQ(p.parent_path(), "/p/pic") << c.name << " -> " << target;
    EXPECT_NE(p.filename(), "..") << target;
  }
}

TEST(NodeInfoRulesTest, DevicePictureCopyReplacesTheTargetAndReportsFailure) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("devpic_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // copy reads it.
  std::ofstream(dir / "src.jpg") << "new";
  std::filesystem::create_directories(dir / "pic");
  std::ofstream(dir / "pic" / "t.jpg") << "old";
  EXPECT_TRUE(CopyDevicePicture((dir / "src.jpg").string(), (dir / "pic" / "t.jpg").string()));
  std::ifstream in(dir / "pic" / "t.jpg");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "new");
  EXPECT_FALSE(CopyDevicePicture((dir / "missing.jpg").string(), (dir / "pic" / "u.jpg").string()));
  std::filesystem::remove_all(dir);
}

TEST(NodeInfoRulesTest, NetworkPagePortAndAlarmAddresses) {
  EXPECT_EQ(PortShown(0), 80);
  EXPECT_EQ(PortShown(23), 23);
  EXPECT_EQ(AlarmAddressShown(""), kAlarmAddrHint);
  EXPECT_TRUE(IsAlarmAddressHint(AlarmAddressShown("")));
  // The port must be a whole number from 1 to 65534; "8o" and an empty box are refused as well.
  // The hint text counts as no address and is stored as empty, and a list is stored with the
  // full-width comma turned into an ASCII one and its blanks removed.
  const struct {
    std::string port;
    std::string alarm;
    bool ok;
    int storedPort;
    std::string storedAlarm;
  } cases[] = {
      {"80", kAlarmAddrHint, true, 80, ""},
      {"1", "13800000000 ， a@example.com", true, 1, "13800000000,a@example.com"},
      {"65534", "", true, 65534, ""},
      {"65535", "", false, 0, ""},
      {"0", "", false, 0, ""},
      {"8o", "", false, 0, ""},
      {"", "", false, 0, ""},
  };
  for (const auto& c : cases) {
    HOSTINFO h = Node();
    // A value to lose: when the port is refused, the alarm box must not have been stored either.
    SetText(h.szAlarmAddr, "kept");
    const auto refusal = ReadBackNetworkPage({true, c.port, true, false, c.alarm}, h);
    EXPECT_EQ(!refusal, c.ok) << c.port;
    if (!c.ok) {
      EXPECT_EQ(GetText(h.szAlarmAddr), "kept");
      continue;
    }
    EXPECT_EQ(h.nTcpPort, c.storedPort);
    EXPECT_EQ(GetText(h.szAlarmAddr), c.storedAlarm);
    EXPECT_EQ(h.bTcpCheck, 1);
    EXPECT_EQ(h.bNoPing, 1);
  }
  HOSTINFO h = Node();
  EXPECT_EQ(ReadBackNetworkPage({true, "65535", false, false, ""}, h)->message, "请输入一个介于 1 和 65534 之间的整数。");
}

TEST(NodeInfoRulesTest, SnmpMonitorPageRefusesRepeatedOids) {
  using C = MonitorCond;
  // OIDs are compared after trimming, so " 1.3 " equals "1.3". Empty boxes never clash with each
  // other, a prefix is not a duplicate, and the refused rows cover all three pairs of boxes.
  const struct {
    std::vector<std::string> oids;
    bool ok;
  } cases[] = {
      {{"1.3.6.1", "1.3.6.2", "1.3.6.3"}, true},
      {{"", "", ""}, true},
      {{" 1.3 ", "1.3", ""}, false},
      {{"1.3", "", "1.3"}, false},
      {{"", "1.3", "1.3"}, false},
      {{"1.3", "1.3.6", "1.3.6.1"}, true},
  };
  for (const auto& c : cases) {
    HOSTINFO h = Node();
    std::vector<MonitorBoxes> m = {{"a", c.oids[0], "10", C::kGreater},
                                   {"b", c.oids[1], "-5", C::kNone},
                                   {"c", c.oids[2], "", C::kEqual}};
    const auto refusal = ReadBackSnmpMonitorPage(m, true, h);
    EXPECT_EQ(!refusal, c.ok) << c.oids[0] << "|" << c.oids[1] << "|" << c.oids[2];
    if (refusal) {
      EXPECT_EQ(refusal->message, kDuplicateOid);
      EXPECT_EQ(h.bSnmpCheck, 0);
      continue;
    }
    EXPECT_EQ(h.snmpMon[0].nCond, '>');
    // No condition is stored as the character '0', not as the number 0. CondOf maps both to kNone,
    // so a zeroed record also reads as having no condition.
    EXPECT_EQ(h.snmpMon[1].nCond, '0');
    EXPECT_EQ(h.snmpMon[2].nCond, '=');
    EXPECT_EQ(h.snmpMon[1].nThreshold, -5);
    EXPECT_EQ(h.bSnmpCheck, 1);
  }
  HOSTINFO h = Node();
  EXPECT_TRUE(ReadBackSnmpMonitorPage({{"a", "1.3", "x1", MonitorCond::kNone}}, true, h)) << "a threshold must be a whole number";
  EXPECT_EQ(CondOf('<'), C::kLess);
  EXPECT_EQ(CondOf('0'), C::kNone);
  EXPECT_EQ(CondOf(0), C::kNone);
}

}  // namespace
}  // namespace corvane
