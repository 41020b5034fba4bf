// The installed layout under a temporary prefix: the data folder beside the
// programs, and the library folder that is trusted only while nobody but its
// owner can change it.
#include "foundation/Installation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "TestFiles.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class InstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("corvane-install-" + std::to_string(getpid()));
    fs::remove_all(root_);
    for (const char* folder : {"prefix/bin", "prefix/lib/corvane", "prefix/share/corvane", "build/bin"})
      fs::create_directories(root_ / folder);
    test::WriteAll(root_ / "prefix/lib/corvane/libkestrel.so", "ELF");
    for (const char* path : {"", "prefix", "prefix/lib", "prefix/lib/corvane"})
      fs::permissions(root_ / path, fs::perms(0755));
    fs::permissions(root_ / "prefix/lib/corvane/libkestrel.so", fs::perms(0644));
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Bin() const { return (root_ / "prefix/bin").string() + "/"; }
  std::string Libraries() const { return (root_ / "prefix/lib/corvane").string() + "/"; }

  fs::path root_;
};

TEST_F(InstallationTest, DataFolderOnlyBesideAnInstalledProgram) {
  EXPECT_EQ(InstalledDataFolderOf(Bin()), (root_ / "prefix/share/corvane").string() + "/");
  EXPECT_EQ(InstalledDataFolderOf((root_ / "build/bin").string() + "/"), "");
}

// The programs of an installed suite find each other beside themselves (their
// bin/ need not be on PATH); the build tree's programs do not, so that a test
// never starts a real sibling program by accident.
TEST_F(InstallationTest, ProgramsOfAnInstalledSuiteAreFoundBesideTheRunningOne) {
  for (const char* folder : {"prefix/bin/", "build/bin/"}) {
    test::WriteAll(root_ / folder / "histora", "#!/bin/sh\n");
    fs::permissions(root_ / folder / "histora", fs::perms(0755));
    test::WriteAll(root_ / folder / "notes", "text");
  }
  const std::string build = (root_ / "build/bin").string() + "/";
  const struct {
    std::string program, folder, expected;
  } cases[] = {
      {"histora", Bin(), Bin() + "histora"},
      {"histora", build, ""},
      {"notes", Bin(), ""},           // not executable
      {"missing", Bin(), ""},
      {"../bin/histora", Bin(), ""},  // only a bare name
      {"", Bin(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " in " + c.folder);
    EXPECT_EQ(InstalledProgramPathOf(c.program, c.folder), c.expected);
  }
}

TEST_F(InstallationTest, LibraryFolderTrustedOnlyWhileOnlyItsOwnerCanChangeIt) {
  const uid_t me = getuid();
  const struct {
    const char* what;
    std::function<void(const fs::path&)> change;
    bool trusted;
  } cases[] = {
      {"as installed", [](const fs::path&) {}, true},
      {"group may write the folder", [](const fs::path& r) { fs::permissions(r / "prefix/lib/corvane", fs::perms(0775)); },
       false},
      {"others may write the folder", [](const fs::path& r) { fs::permissions(r / "prefix/lib/corvane", fs::perms(0757)); },
       false},
      {"others may write a folder above", [](const fs::path& r) { fs::permissions(r / "prefix", fs::perms(0757)); },
       false},
      {"others may write a library", [](const fs::path& r) {
         fs::permissions(r / "prefix/lib/corvane/libkestrel.so", fs::perms(0646));
       },
       false},
      {"a link among the libraries", [](const fs::path& r) {
         fs::create_symlink("/tmp/elsewhere.so", r / "prefix/lib/corvane/libgannet.so");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.change(root_);
    EXPECT_EQ(InstalledLibraryFolderOf(Bin(), me), c.trusted ? Libraries() : "");
  }
  SetUp();
  if (me == 0) {  // root trusts only root's files
    ASSERT_EQ(chown(Libraries().c_str(), 65534, 65534), 0);
    EXPECT_EQ(InstalledLibraryFolderOf(Bin(), me), "") << "owned by nobody";
  } else {
    EXPECT_EQ(InstalledLibraryFolderOf(Bin(), me + 1), "") << "owned by someone else";
  }
  EXPECT_EQ(InstalledLibraryFolderOf((root_ / "build/bin").string() + "/", me), "") << "no installation";
}

TEST_F(InstallationTest, PluginFromTheProgramFolderElseTheInstalledOne) {
  const std::string home = (root_ / "home").string() + "/";
  fs::create_directories(home);
  test::WriteAll(home + "libtocsin.so", "ELF");
  fs::create_directories(Libraries() + "libgannet.so");  // a folder is no library
  const struct {
    const char* file;
    std::string installed, expected;
  } cases[] = {
      {"libtocsin.so", Libraries(), home + "libtocsin.so"},     // the program folder's own copy wins
      {"libkestrel.so", Libraries(), Libraries() + "libkestrel.so"},
      {"libkestrel.so", "", home + "libkestrel.so"},           // no trusted installation: the program folder only
      {"libgannet.so", Libraries(), home + "libgannet.so"},
      {"libmissing.so", Libraries(), home + "libmissing.so"},  // the failure names the program folder
  };
  for (const auto& c : cases)
    EXPECT_EQ(PluginLibraryPathIn(c.file, home, c.installed), c.expected) << c.file << " " << c.installed;
}

}  // namespace
}  // namespace corvane
