// The program folder of an installed program under a temporary prefix: never
// the programs' own folder, the user's folder filled at the first start and
// given what a newer package adds at every later one, the user's changes kept.
#include "foundation/ProgramFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TestFiles.h"
#include "foundation/ShippedFiles.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// lstat looks at a link itself and not at its target. The mask drops the file type and keeps the
// permission bits, so a private file gives 0600. A path that cannot be examined gives 0, which
// equals none of the modes expected below.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class InstalledProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel runs apart, and removing the folder first clears
    // what an earlier run with the same id may have left.
    root_ = fs::temp_directory_path() / ("corvane-folder-" + std::to_string(getpid()));
    fs::remove_all(root_);
    for (const char* folder : {"prefix/bin", "prefix/share/corvane/icon", "portable", "home"})
      fs::create_directories(root_ / folder);
    test::WriteAll(Data() / "icon.dat", "shipped icons");
    test::WriteAll(Data() / "icon/Router.ico", "ico");
    test::WriteAll(Data() / "Config.ini", "[Data]\r\nPassword=\r\n");
    // Set outright so that the umask has no say. The user's copy is later expected at 0600, which
    // shows that the mode was narrowed and not copied along.
    fs::permissions(Data() / "Config.ini", fs::perms(0644));
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Data() const { return root_ / "prefix/share/corvane"; }
  std::string Bin() const { return (root_ / "prefix/bin").string(); }
  std::string Home() const { return (root_ / "home").string(); }
  fs::path User() const { return root_ / "home/.local/share/corvane"; }
  // The empty first argument stands for no folder named outright, so the choice rests on the
  // program's place and the home folder.
  std::string Resolve(const std::string& exe) const { return ResolveProgramFolderFor("", exe, Home()); }

  fs::path root_;
};

// The rows share one tree and depend on their order: a Config.ini put in place by one row stays
// for the rows after it. The portable folder is therefore tried without the file before it is
// tried with it.
TEST_F(InstalledProgramFolderTest, WhichFolderIsTheProgramFolder) {
  const std::string user = User().string() + "/", portable = (root_ / "portable").string() + "/";
  const struct {
    const char* what;
    const char* configIn;  // where a Config.ini is put first ("" none)
    std::string exe, expected;
  } cases[] = {
      // bin/ is writable here (as /usr/bin is for root): installed programs still use the user's folder
      {"installed program", "", Bin(), user},
      {"installed program with a Config.ini beside it", "prefix/bin", Bin(), user},
      {"portable folder that is writable", "", portable, portable},
      {"portable folder with its Config.ini", "portable", portable, portable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a user's folder made by an earlier row could decide the answer of the next
    // one.
    fs::remove_all(User());
    if (*c.configIn) test::WriteAll(root_ / c.configIn / "Config.ini", "[Main]\r\n");
    EXPECT_EQ(Resolve(c.exe), c.expected);
  }
  // A folder named outright wins even for an installed program. It was not created beforehand, and
  // the answer still gains the closing slash.
  EXPECT_EQ(ResolveProgramFolderFor((root_ / "elsewhere").string(), Bin(), Home()), (root_ / "elsewhere/").string());
}

TEST_F(InstalledProgramFolderTest, FirstStartFillsTheUsersFolderForTheUserAlone) {
  ASSERT_EQ(Resolve(Bin()), User().string() + "/");
  EXPECT_EQ(test::ReadAll(User() / "icon.dat"), "shipped icons");
  EXPECT_EQ(test::ReadAll(User() / "icon/Router.ico"), "ico");
  EXPECT_EQ(ModeOf(User()), 0700u);
  EXPECT_EQ(ModeOf(User() / "Config.ini"), 0600u) << "it will hold passwords";
}

TEST_F(InstalledProgramFolderTest, LaterStartsAddWhatANewerPackageShipsAndKeepTheUsersFiles) {
  ASSERT_EQ(Resolve(Bin()), User().string() + "/");
  test::WriteAll(User() / "icon.dat", "the user's icons");
  // The link's target is not created here, so a check that follows links could take the name for
  // free and put the shipped icon over the user's link.
  fs::create_symlink("/srv/own.ico", User() / "icon/Own.ico");
  // The newer package: a changed file, new files, a new folder.
  test::WriteAll(Data() / "icon.dat", "newer shipped icons");
  test::WriteAll(Data() / "icon/Own.ico", "shipped");
  test::WriteAll(Data() / "icon/Camera.ico", "camera");
  fs::create_directories(Data() / "guide/images");
  test::WriteAll(Data() / "guide/images/map.png", "png");

  ASSERT_EQ(Resolve(Bin()), User().string() + "/");
  EXPECT_EQ(test::ReadAll(User() / "icon.dat"), "the user's icons");
  EXPECT_EQ(fs::read_symlink(User() / "icon/Own.ico"), "/srv/own.ico");
  EXPECT_EQ(test::ReadAll(User() / "icon/Camera.ico"), "camera");
  EXPECT_EQ(test::ReadAll(User() / "guide/images/map.png"), "png");
  EXPECT_EQ(ModeOf(User()), 0700u);
  for (const auto& entry : fs::directory_iterator(User() / "icon"))  // no temporary left behind
    EXPECT_EQ(entry.path().filename().string().find(".corvane-save-"), std::string::npos) << entry.path();
}

TEST_F(InstalledProgramFolderTest, FilesThatCannotBeAddedAreCountedAndTheRestStillArrive) {
  fs::create_directories(User());
  test::WriteAll(User() / "icon", "a file where the shipped folder goes");
  // The shipped icon folder holds the single file Router.ico and cannot be created over a plain
  // file, which gives the count of 1. icon.dat lies outside it and must still be copied.
  EXPECT_EQ(AddShippedFiles(User().string(), Data().string()), 1);
  EXPECT_EQ(test::ReadAll(User() / "icon"), "a file where the shipped folder goes");
  EXPECT_EQ(test::ReadAll(User() / "icon.dat"), "shipped icons");
  EXPECT_EQ(AddShippedFiles(User().string(), ""), 0) << "no installation, nothing to add";
}

}  // namespace
}  // namespace corvane
