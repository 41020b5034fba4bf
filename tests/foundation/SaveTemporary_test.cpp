// Temporaries that a killed save left beside Config.ini: the next save
// removes our own stale ones and nothing else.
#include "foundation/SaveTemporary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "TestFiles.h"
#include "foundation/ProfileFile.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The pid of a process that has ended and been reaped.
pid_t GonePid() {
  pid_t pid = fork();
  // _exit ends the child without running the test program's exit handlers or flushing its copied
  // buffers a second time.
  if (pid == 0) _exit(0);
  // Until it is waited for, an ended child keeps its pid as a zombie and would still count as
  // existing.
  waitpid(pid, nullptr, 0);
  return pid;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The name is a dot, the target's name, a marker with the writer's pid, and six X's to be filled
// in. A target without a folder gets "./" in front.
TEST(SaveTemporary, TheTemplateNamesTheTargetAndTheWriter) {
  EXPECT_EQ(SaveTemporaryTemplate("/x/y/Config.ini"),
            "/x/y/.Config.ini.corvane-save-" + std::to_string(getpid()) + "-XXXXXX");
  EXPECT_EQ(SaveTemporaryTemplate("map.mbd"), "./.map.mbd.corvane-save-" + std::to_string(getpid()) + "-XXXXXX");
}

TEST(SaveTemporary, ASaveRemovesOurStaleTemporariesOnly) {
  const fs::path folder = fs::temp_directory_path() / ("corvane-stale-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string gone = std::to_string(GonePid());
  const std::string prefix = ".Config.ini.corvane-save-";
  struct Case {
    const char* what;
    std::string name;
    bool removed;
    bool otherOwner = false;
    bool fifo = false;
  };
  // The pid tells a stale file from one in use, and the rest of the name must fit exactly: a1B2c3d
  // has seven characters where the form has six.
  const Case cases[] = {
      {"writer gone", prefix + gone + "-a1B2c3", true},
      {"writer alive (init)", prefix + "1-a1B2c3", false},
      {"this process (a save under way)", prefix + std::to_string(getpid()) + "-a1B2c3", false},
      {"another file's temporary", ".other.ini.corvane-save-" + gone + "-a1B2c3", false},
      {"not our form", ".Config.ini.a1B2c3", false},
      {"no pid", prefix + "-a1B2c3", false},
      {"suffix too long", prefix + gone + "-a1B2c3d", false},
      {"another user's", prefix + gone + "-zzzzzz", false, true},
      {"a FIFO", prefix + gone + "-ffffff", false, false, true},
  };
  const bool root = geteuid() == 0;
  for (const Case& c : cases) {
    const fs::path p = folder / c.name;
    if (c.fifo) {
      // The name is that of a stale temporary in full, so only the file type can save it from
      // removal.
      ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
    } else {
      test::WriteAll(p, "half a file");
    }
    // Without root the file stays ours with its writer gone, which makes it an ordinary stale one;
    // the checks below therefore leave this case out.
    if (c.otherOwner && root) {
      ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
    }
  }
  ASSERT_TRUE(WriteProfileString((folder / "Config.ini").string(), "Data", "PWD", "x"));
  // One of the nine cases is removed. Root finds the other eight plus Config.ini and its lock, ten
  // names; without root the other user's case drops out as well, which leaves nine.
  const std::vector<std::string> left = Names(folder);
  for (const Case& c : cases) {
    if (c.otherOwner && !root) continue;  // cannot be made without root
    SCOPED_TRACE(c.what);
    const bool there = std::find(left.begin(), left.end(), c.name) != left.end();
    EXPECT_EQ(there, !c.removed);
  }
  // The save's own temporary is gone too: Config.ini, its lock and the cases kept.
  EXPECT_EQ(left.size(), 2u + std::count_if(std::begin(cases), std::end(cases),
                                            [&](const Case& c) { return !c.removed && (root || !c.otherOwner); }));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace corvane
