// The session layer against a real snmpd on loopback.
#include "engine/snmp/SnmpSession.h"

#include <gtest/gtest.h>

#include <functional>

#include "TestNetwork.h"
#include "foundation/Event.h"
#include "snmp/SnmpAgent.h"

namespace corvane {
namespace {

using test::SnmpAgent;

// Gives each test its own snmpd. Ask runs a whole conversation on a session the test owns, so that
// several can be run on the same session.
class SnmpSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!agent_.Available()) GTEST_SKIP() << agent_.Reason();
  }
  // One conversation: the list, a request of `type`, send, wait for the
  // reply thread's call, receive into `slots` on this thread.
  bool Ask(SnmpSession& s, const std::vector<std::string>& oids, std::vector<SnmpBinding>& out, size_t slots = 8,
           const std::string& community = "public", int type = kSnmpGet,
           const std::optional<std::string>& value = std::nullopt, int waitMs = 3000) {
    Event replied(true);
    if (!s.IsOpen() && !s.Open([&] { replied.Set(); })) return false;
    // The optional value goes with the first OID; the ones added after it carry none. at() throws
    // on an empty list.
    if (!s.CreateVbl(oids.at(0), value)) return false;
    for (size_t i = 1; i < oids.size(); ++i) s.AddVb(oids[i]);
    if (!s.CreateRequest(type)) return false;
    if (!s.Send("127.0.0.1", community)) return false;
    // Receive runs only after the callback has reported a reply, so a time-out leaves `out` as it
    // was.
    const bool got = replied.Wait(waitMs) && s.Receive(out, slots);
    // Closing also matters to the next Ask: Open is skipped on a session that is still open, and
    // the callback would then belong to an earlier call's event.
    s.Close();
    return got;
  }
  // Dereferences the text without a check, so it suits only values that have a monitor text.
  static std::string Text(const SnmpBinding& b) { return *SnmpValueText(b.value, SnmpTextStyle::kMonitor); }

  SnmpAgent agent_;
};

// The table repeats the values from the agent's configuration in the order of the request, so a
// binding that came back out of order would fail too. TimeTicks stay the raw number at this layer
// and are not turned into days and hours.
TEST_F(SnmpSessionTest, GetReadsEveryBindingWithItsSyntax) {
  SnmpSession s(agent_.Port());
  ASSERT_TRUE(s.Ready());
  std::vector<SnmpBinding> got;
  ASSERT_TRUE(Ask(s,
                  {test::kAgentUpTimeOid, test::kAgentIntegerOid, test::kAgentCounterOid, test::kAgentStringOid,
                   test::kAgentObjectIdOid},
                  got));
  // Has to be an ASSERT, because the loop below indexes five entries.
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

// The write uses "private", the community the agent's configuration gives write access. The reply
// to the set echoes the value, so a separate get as "public" shows that the agent stored it.
TEST_F(SnmpSessionTest, SetThenGetOfTheSameObject) {
  SnmpSession s(agent_.Port());
  std::vector<SnmpBinding> got;
  ASSERT_TRUE(Ask(s, {test::kAgentWritableOid}, got, 8, "private", kSnmpSet, std::string("written by a test")));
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
  // The last call of each step is the one that must return false and write `line`. readyAfter
  // tells the failures that clear the ready flag, a bad first OID and a request without a list,
  // from those that leave it set.
  const struct {
    const char* what;
    std::function<bool(SnmpSession&)> step;
    const char* line;
    bool readyAfter;
  } cases[] = {
      {"a first OID that is not dotted numbers",
       [](SnmpSession& s) { return s.CreateVbl("sysUpTime.0"); }, "CreateVbl Failure SnmpStrToOid! ", false},
      {"a further OID that is not dotted numbers",
       [](SnmpSession& s) { return s.CreateVbl("1.3.6.1") && s.AddVb("1.3.x"); }, "SetVbl Failure SnmpStrToOid! ",
       true},
      {"a request without a list", [](SnmpSession& s) { return s.CreateRequest(kSnmpGet); }, "CreatePdu Failure! ",
       false},
      {"a second send without a new list",
       [](SnmpSession& s) {
         // The first send uses up the request, so the second has nothing to send although the
         // session is still open.
         s.CreateVbl("1.3.6.1.2.1.1.3.0");
         s.CreateRequest(kSnmpGet);
         s.Send("127.0.0.1", "public");
         return s.Send("127.0.0.1", "public");
       },
       "SnmpSendMsg Failure! ", true},
      {"an agent address that is an option",
       [](SnmpSession& s) {
         // List and request are valid here, which leaves the address as the cause of the failure.
         s.CreateVbl("1.3.6.1.2.1.1.3.0");
         s.CreateRequest(kSnmpGet);
         return s.Send("-oProxy", "public");
       },
       "SendMsg Failure SnmpStrToEntity! ", true},
      {"receive without a reply", [](SnmpSession& s) {
         std::vector<SnmpBinding> out;
         return s.Receive(out, 3);
       },
       "Receive Failure SnmpRecvMsg! ", true},
  };
  for (const auto& c : cases) {
    // A new session for each case, since some of them clear the ready flag.
    SnmpSession s(agent_.Port());
    s.Open([] {});
    // The capture spans all the cases, so the check is on the increase and not on the total.
    const int before = log.Count(c.line);
    EXPECT_FALSE(c.step(s)) << c.what;
    EXPECT_EQ(s.Ready(), c.readyAfter) << c.what;
    EXPECT_EQ(log.Count(c.line), before + 1) << c.what;
    s.Close();
  }
}

}  // namespace
}  // namespace corvane
