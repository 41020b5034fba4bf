/*
 * Tests two sets of rules: adding a named OID to an .oid file, and keeping the comma-separated
 * history of OIDs that were set. The file part runs in a fresh temp folder that stands in as the
 * program folder, because the default OID file is looked up there. AddOidToFile answers with an
 * outcome, and the bytes of the files are compared afterwards to show that only the kAdded rows
 * wrote anything. The history functions work on strings alone.
 */
#include "dialogs/snmp/OidFileRules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/OidList.h"
#include "foundation/ProgramFolder.h"

namespace corvane {
namespace {

class OidFileRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/cvn-oidrules-XXXXXX";
    folder_ = std::string(mkdtemp(tmpl)) + "/";
    // The program folder is shared by the whole process; it is saved here and put back in TearDown
    // so that later tests do not see a deleted folder.
    saved_ = ProgramFolder();
    SetProgramFolder(folder_);
  }
  void TearDown() override {
    SetProgramFolder(saved_);
    std::filesystem::remove_all(folder_);
  }
  std::string Read(const std::string& name) {
    // Binary mode keeps \r\n as it is, so the line ends are compared too.
    std::ifstream in(folder_ + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string folder_, saved_;
};

TEST_F(OidFileRulesTest, AddingFollowsTheRulesAndNeverWritesTheDefaultFile) {
  std::ofstream(folder_ + "Snmp.oid") << "sysUpTime:1.3.6.1.2.1.1.3.0\r\n";
    // The value part is compared after trimming the line only.
  std::ofstream(folder_ + "mine.oid") << " uptime:1.3.6.1.2.1.1.3.0 \r\nspaced: 1.3.6.1.2.1.1.1.0\r\n";
  // The rows build on each other, since they add to the same mine.oid. "again" is refused because
  // its trimmed OID equals that of uptime. "spaced" is added a second time: in the existing line a
  // blank follows the colon and stays part of the value, so the two differ. "./Snmp.oid" is
  // recognised as the default file although the path is spelled differently.
  const struct {
    const char* file;
    const char* name;
    const char* oid;
    AddOidOutcome outcome;
  } cases[] = {
      {"mine.oid", "a:b", "1.3.6.1", AddOidOutcome::kHasColon},
      {"mine.oid", "name", "1.3:6", AddOidOutcome::kHasColon},
      {"mine.oid", "name", "   ", AddOidOutcome::kEmpty},
      {"mine.oid", "", "1.3.6.1", AddOidOutcome::kEmpty},
      {"Snmp.oid", "name", "1.3.6.1.4.1", AddOidOutcome::kDefaultFile},
      {"./Snmp.oid", "name", "1.3.6.1.4.1", AddOidOutcome::kDefaultFile},
      {"mine.oid", "again", " 1.3.6.1.2.1.1.3.0", AddOidOutcome::kAlreadyThere},
      {"mine.oid", "spaced", "1.3.6.1.2.1.1.1.0", AddOidOutcome::kAdded},
      {"mine.oid", "接口数", " 1.3.6.1.2.1.2.1.0 ", AddOidOutcome::kAdded},
      {"new.oid", "名称", "1.3.6.1.2.1.1.5.0", AddOidOutcome::kAdded},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AddOidToFile(folder_ + c.file, c.name, c.oid), c.outcome) << c.file << " " << c.name << " " << c.oid;
  EXPECT_EQ(Read("Snmp.oid"), "sysUpTime:1.3.6.1.2.1.1.3.0\r\n");
  // The name 接口数 is on disk as six bytes, two per character, where UTF-8 would take nine.
  // LoadOidList turns such names back, as the new.oid check shows.
  EXPECT_EQ(Read("mine.oid"),
            " uptime:1.3.6.1.2.1.1.3.0 \r\nspaced: 1.3.6.1.2.1.1.1.0\r\nspaced:1.3.6.1.2.1.1.1.0\r\n"
            "\xbd\xd3\xbf\xda\xca\xfd:1.3.6.1.2.1.2.1.0\r\n");
  EXPECT_EQ(LoadOidList(folder_ + "new.oid"), std::vector<std::string>{"名称:1.3.6.1.2.1.1.5.0"});
  EXPECT_TRUE(IsDefaultOidFile(DefaultOidFile()));
}

TEST(SetHistory, AtMostNineMostRecentFirstAndAPlainTextPresenceTest) {
  // Presence is a plain substring search, so a shorter OID inside a longer one is not added. A
  // tenth entry pushes out the oldest: a9.9 falls off the end when b0.0 goes in front.
  const struct {
    std::string history;
    std::string oid;
    std::string after;
  } cases[] = {
      {"", "1.3.6.1.4.1.1", "1.3.6.1.4.1.1,"},
      {"1.3.6.1.4.1.1,", "1.3.6.1.4.1.2", "1.3.6.1.4.1.2,1.3.6.1.4.1.1,"},
      {"1.3.6.1.4.1.1,", "1.3.6.1.4.1.1", "1.3.6.1.4.1.1,"},  // already there
      {"1.3.6.1.4.1.12,", "1.3.6.1.4.1.1", "1.3.6.1.4.1.12,"},  // part of a longer one counts as there
      {"a1.1,a2.2,a3.3,a4.4,a5.5,a6.6,a7.7,a8.8,", "a9.9", "a9.9,a1.1,a2.2,a3.3,a4.4,a5.5,a6.6,a7.7,a8.8,"},
      {"a1.1,a2.2,a3.3,a4.4,a5.5,a6.6,a7.7,a8.8,a9.9,", "b0.0", "b0.0,a1.1,a2.2,a3.3,a4.4,a5.5,a6.6,a7.7,a8.8,"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddToSetHistory(c.history, c.oid), c.after) << c.history << " + " << c.oid;
  // When the history is split again, empty pieces and pieces that are no OID, such as "abc", are
  // left out.
  EXPECT_EQ(SetHistoryEntries("1.3.6.1,abc,,1.3.6.2,"), (std::vector<std::string>{"1.3.6.1", "1.3.6.2"}));
}

}  // namespace
}  // namespace corvane
