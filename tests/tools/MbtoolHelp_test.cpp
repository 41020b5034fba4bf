// mbtool help, no command and an unknown command.
#include <gtest/gtest.h>

#include "MbtoolRun.h"

namespace corvane {
namespace {

using test::MbtoolResult;

// Matched at position 0 of the output, line break included, so nothing may come before it and the
// usage line may not grow.
const char kUsage[] = "usage: mbtool COMMAND [ARGS...]\n";

// rfind with position 0 matches at the start of a line and nowhere else: "db prune" is not found
// in "  db prune" or "see db prune".
bool HasLineStarting(const std::string& text, const std::string& start) {
  for (const auto& line : test::Lines(text))
    if (line.rfind(start, 0) == 0) return true;
  return false;
}

// Each test gets a fresh folder to run mbtool with; a skip raised in SetUp also keeps the test
// body from running.
class MbtoolHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(test::kMbtool.c_str(), X_OK) != 0) GTEST_SKIP() << "mbtool is not built";
  }
  test::TempFolder folder_;
};

TEST_F(MbtoolHelp, HelpListsEveryCommandOnStandardOutput) {
  for (const char* help : {"help", "--help"}) {
    SCOPED_TRACE(help);
    MbtoolResult r = test::RunMbtool({help}, folder_.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(kUsage, 0), 0u) << r.out;
    for (const char* usage : {"cipher encrypt KEY TEXT", "cipher decrypt KEY CIPHER [--kestrel]",
                              "settings [--folder DIR]", "map dump FILE.mbd", "map build IN.json OUT.mbd"})
      EXPECT_TRUE(HasLineStarting(r.out, usage)) << usage << "\n" << r.out;
  }
}

// A group's help lists every verb of it, those registered on their own
// ("db prune", "sms log") as well as those the group parses itself.
TEST_F(MbtoolHelp, AGroupsHelpNamesAllItsVerbs) {
  struct Case {
    std::string group;
    std::vector<std::string> verbs;
  };
  const Case cases[] = {
      {"db", {"db init", "db rows", "db migrate", "db prune", "db stats", "db test"}},
      {"sms", {"sms send", "sms listen", "sms log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    MbtoolResult r = test::RunMbtool({c.group, "--help"}, folder_.path());
    EXPECT_EQ(r.exitCode, 0);
    // A verb may stand at the start of a line or directly after "usage: ", so a group is free to
    // put one of them on its usage line.
    for (const std::string& verb : c.verbs)
      EXPECT_TRUE(HasLineStarting(r.out, verb) || HasLineStarting(r.out, "usage: " + verb)) << verb << "\n" << r.out;
  }
}

TEST_F(MbtoolHelp, NoCommandOrAnUnknownOneIsAUsageError) {
  // The expected text comes from a real run, so a newly listed command needs no change here. What
  // help prints on standard output must come on standard error for a usage error.
  MbtoolResult help = test::RunMbtool({"help"}, folder_.path());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // "Cipher" shows that command names are case sensitive. An empty argument counts as an unknown
  // command named '', not as no command.
  const Case cases[] = {
      {{}, help.out},
      {{"frobnicate"}, "mbtool: unknown command 'frobnicate'\n" + help.out},
      {{"frobnicate", "--folder", folder_.path()}, "mbtool: unknown command 'frobnicate'\n" + help.out},
      {{"Cipher", "encrypt", "k", "t"}, "mbtool: unknown command 'Cipher'\n" + help.out},
      {{""}, "mbtool: unknown command ''\n" + help.out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    MbtoolResult r = test::RunMbtool(c.args, folder_.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Nothing was written into the program folder.
  EXPECT_TRUE(test::FolderEntries(folder_.path()).empty());
}

}  // namespace
}  // namespace corvane
