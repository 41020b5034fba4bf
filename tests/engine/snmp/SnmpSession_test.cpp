// The session layer against a real snmpd on loopback.
#include "engine/snmp/SnmpSession.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "TestNetwork.h"
#include "foundation/Event.h"
#include "snmp/HeldAnswerAgent.h"
#include "snmp/SnmpAgent.h"

namespace corvane {
namespace {

using test::SnmpAgent;

class SnmpSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!agent_.Available()) GTEST_SKIP() << agent_.Reason();
  }
  // One conversation: the list, a request of `type`, send, wait for the
  // reply thread's call, receive into `slots` on this thread.
  bool Ask(SnmpSession& s, const std::vector<std::string>& oids, std::vector<SnmpBinding>& out,
           size_t slots = 8, const std::string& community = "public", int type = kSnmpGet,
           const std::optional<std::string>& value = std::nullopt, int waitMs = 3000) {
    Event replied(true);
    if (!s.IsOpen() && !s.Open([&] { replied.Set(); })) return false;
    if (!s.CreateVbl(oids.at(0), value)) return false;
    for (size_t i = 1; i < oids.size(); ++i) s.AddVb(oids[i]);
    if (!s.CreateRequest(type)) return false;
    if (!s.Send("127.0.0.1", community)) return false;
    const bool got = replied.Wait(waitMs) && s.Receive(out, slots);
    s.Close();
    return got;
  }
  static std::string Text(const SnmpBinding& b) { return *SnmpValueText(b.value, SnmpTextStyle::kMonitor); }

  SnmpAgent agent_;
};

TEST_F(SnmpSessionTest, GetReadsEveryBindingWithItsSyntax) {
  SnmpSession s(agent_.Port());
  ASSERT_TRUE(s.Ready());
  std::vector<SnmpBinding> got;
  ASSERT_TRUE(Ask(s,
                  {test::kAgentUpTimeOid, test::kAgentIntegerOid, test::kAgentCounterOid,
                   test::kAgentStringOid, test::kAgentObjectIdOid},
                  got));
  ASSERT_EQ(got.size(), 5u);
  const struct {
    const char* oid;
    uint8_t syntax;
    const char* text;
  } want[] = {{test::kAgentUpTimeOid, kSnmpTimeTicks, "9006100"},
              {test::kAgentIntegerOid, kSnmpInteger, "-42"},
              {test::kAgentCounterOid, kSnmpCounter32, "3000000000"},
              {test::kAgentStringOid, kSnmpOctetString, "12abc value"},
              {test::kAgentObjectIdOid, kSnmpObjectId, "1.3.6.1.4.1.8072"}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(got[i].oid, want[i].oid);
    EXPECT_EQ(got[i].value.syntax, want[i].syntax) << want[i].oid;
    EXPECT_EQ(Text(got[i]), want[i].text) << want[i].oid;
  }
  EXPECT_EQ(s.ReceivedCount(), 5);
}

// A scan and the SNMP page hold one session for many conversations, each
// opening and closing its socket while the reply thread may wait on it; a
// conversation closed before its answer (a time-out) leaves the session
// working.
TEST_F(SnmpSessionTest, OneSessionServesManyConversations) {
  SnmpSession s(agent_.Port());
  for (int i = 0; i < 500; ++i) {
    // Closed right after sending, with a callback that does nothing: 500 conversations are given
    // up while their answers may still be on the way.
    s.Open([] {});
    s.CreateVbl(test::kAgentIntegerOid);
    s.CreateRequest(kSnmpGet);
    s.Send("127.0.0.1", "public");
    s.Close();
  }
  // Now 200 full conversations on the same session; one lost or malformed answer makes the count
  // fall short.
  int answered = 0;
  for (int i = 0; i < 200; ++i) {
    std::vector<SnmpBinding> got;
    if (Ask(s, {test::kAgentIntegerOid}, got) && got.size() == 1) ++answered;
  }
  EXPECT_EQ(answered, 200);
}

// Three objects are asked for with room for two. The output stops at two in request order, while
// ReceivedCount still reports the three that arrived.
TEST_F(SnmpSessionTest, AReplyWithMoreBindingsThanSlotsFillsOnlyTheSlots) {
  SnmpSession s(agent_.Port());
  std::vector<SnmpBinding> got;
  ASSERT_TRUE(Ask(s, {test::kAgentIntegerOid, test::kAgentCounterOid, test::kAgentStringOid}, got, 2));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].oid, test::kAgentCounterOid);
  EXPECT_EQ(s.ReceivedCount(), 3);
}

// SNMP version 1 reports an unknown object as an error for the whole reply and sends the bindings
// back. Ask still succeeds, with both bindings in place, and the session stays ready.
TEST_F(SnmpSessionTest, NoSuchNameInVersionOneIsReceivedWithItsBindings) {
  SnmpSession s(agent_.Port());
  std::vector<SnmpBinding> got;
  ASSERT_TRUE(Ask(s, {test::kAgentIntegerOid, test::kAgentMissingOid}, got));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].oid, test::kAgentMissingOid);
  EXPECT_TRUE(s.Ready());
}

TEST_F(SnmpSessionTest, SetThenGetOfTheSameObject) {
  SnmpSession s(agent_.Port());
  std::vector<SnmpBinding> got;
  ASSERT_TRUE(
      Ask(s, {test::kAgentWritableOid}, got, 8, "private", kSnmpSet, std::string("written by a test")));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Text(got[0]), "written by a test");
  ASSERT_TRUE(Ask(s, {test::kAgentWritableOid}, got));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Text(got[0]), "written by a test");
}

// The agent stays silent instead of refusing, so the failure shows as the 1.5 s wait running out.
// That does not make the session unready.
TEST_F(SnmpSessionTest, AWrongCommunityGetsNoAnswer) {
  SnmpSession s(agent_.Port());
  std::vector<SnmpBinding> got;
  EXPECT_FALSE(Ask(s, {test::kAgentIntegerOid}, got, 8, "wrong", kSnmpGet, std::nullopt, 1500));
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(s.Ready());
}

TEST_F(SnmpSessionTest, FailuresAndWhatTheyDoToTheReadyFlag) {
  test::LogCapture log;
  const struct {
    const char* what;
    std::function<bool(SnmpSession&)> step;
    const char* line;
    bool readyAfter;
  } cases[] = {
      {"a first OID that is not dotted numbers", [](SnmpSession& s) { return s.CreateVbl("sysUpTime.0"); },
       "CreateVbl Failure SnmpStrToOid! ", false},
      {"a further OID that is not dotted numbers",
       [](SnmpSession& s) { return s.CreateVbl("1.3.6.1") && s.AddVb("1.3.x"); },
       "SetVbl Failure SnmpStrToOid! ", true},
      {"a request without a list", [](SnmpSession& s) { return s.CreateRequest(kSnmpGet); },
       "CreatePdu Failure! ", false},
      {"a second send without a new list",
       [](SnmpSession& s) {
         s.CreateVbl("1.3.6.1.2.1.1.3.0");
         s.CreateRequest(kSnmpGet);
         s.Send("127.0.0.1", "public");
         return s.Send("127.0.0.1", "public");
       },
       "SnmpSendMsg Failure! ", true},
      {"an agent address that is an option",
       [](SnmpSession& s) {
         s.CreateVbl("1.3.6.1.2.1.1.3.0");
         s.CreateRequest(kSnmpGet);
         return s.Send("-oProxy", "public");
       },
       "SendMsg Failure SnmpStrToEntity! ", true},
      {"receive without a reply",
       [](SnmpSession& s) {
         std::vector<SnmpBinding> out;
         return s.Receive(out, 3);
       },
       "Receive Failure SnmpRecvMsg! ", true},
  };
  for (const auto& c : cases) {
    SnmpSession s(agent_.Port());
    s.Open([] {});
    const int before = log.Count(c.line);
    EXPECT_FALSE(c.step(s)) << c.what;
    EXPECT_EQ(s.Ready(), c.readyAfter) << c.what;
    EXPECT_EQ(log.Count(c.line), before + 1) << c.what;
    s.Close();
  }
}

// An agent that answers every request with broken packets: a length beyond
// the packet, a truncated message, random bytes, a reply with another
// request id. None is a reply; nothing breaks.
TEST(SnmpSessionGarbage, BrokenAnswersAreNoReplies) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  timeval tv{0, 200000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::atomic<bool> done{false};
  std::thread agent([&] {
    const std::string answers[] = {
        std::string("\x30\x82\xff\xff\x02\x01\x00", 7),             // length beyond the packet
        std::string("\x30\x0c\x02\x01\x00\x04\x06public\xa2", 15),  // cut short
        std::string(64, '\xa5'),                                    // noise
        std::string("\x30\x1b\x02\x01\x00\x04\x06public\xa2\x0e\x02\x02\x7f\x7f\x02\x01\x00\x02\x01\x00"
                    "\x30\x02\x30\x00",
                    29),  // well formed, another request id
    };
    char buffer[2048];
    while (!done) {
      sockaddr_in from{};
      socklen_t fromLen = sizeof from;
      if (recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen) <= 0) continue;
      for (const std::string& bytes : answers)
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
  });
  {
    SnmpSession s(ntohs(a.sin_port));
    Event replied(true);
    ASSERT_TRUE(s.Open([&] { replied.Set(); }));
    ASSERT_TRUE(s.CreateVbl("1.3.6.1.2.1.1.3.0"));
    ASSERT_TRUE(s.CreateRequest(kSnmpGet));
    ASSERT_TRUE(s.Send("127.0.0.1", "public"));
    EXPECT_FALSE(replied.Wait(1500));
    s.Close();
    EXPECT_TRUE(s.Ready());
  }
  done = true;
  agent.join();
  close(fd);
}

// A reply that comes after its conversation was closed (its wait ran out)
// never reaches the next conversation: the next one gets its own reply,
// though the late one arrives first on the same transport.
TEST(SnmpSessionLate, ALateReplyNeverReachesTheNextConversation) {
  test::HeldAnswerAgent agent;
  ASSERT_GT(agent.Port(), 0);
  SnmpSession s(agent.Port());
  std::atomic<int> firstCalls{0}, secondCalls{0};
  ASSERT_TRUE(s.Open([&] { ++firstCalls; }));
  ASSERT_TRUE(s.CreateVbl(test::kHeldAnswerOid));
  ASSERT_TRUE(s.CreateRequest(kSnmpGet));
  ASSERT_TRUE(s.Send("127.0.0.1", "public"));
  ASSERT_TRUE(agent.firstHeld.Wait(3000));
  s.Close();  // the first conversation's wait has run out

  Event replied(true);
  ASSERT_TRUE(s.Open([&] {
    ++secondCalls;
    replied.Set();
  }));
  ASSERT_TRUE(s.CreateVbl(test::kHeldAnswerOid));
  ASSERT_TRUE(s.CreateRequest(kSnmpGet));
  ASSERT_TRUE(s.Send("127.0.0.1", "public"));
  ASSERT_TRUE(agent.bothAnswered.Wait(3000));
  ASSERT_TRUE(replied.Wait(3000));
  std::vector<SnmpBinding> out;
  ASSERT_TRUE(s.Receive(out, 3));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(SnmpValueText(out[0].value, SnmpTextStyle::kMonitor).value_or(""), "fresh");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // time for a second call, if any
  EXPECT_EQ(secondCalls, 1);
  EXPECT_EQ(firstCalls, 0);
  s.Close();
}

}  // namespace
}  // namespace corvane
