// A FIFO or a directory where the suite expects one of its files: every
// reader returns at once with its failure, and no writer replaces it.
#include <gtest/gtest.h>

#include <filesystem>

#include "HostileFile.h"
#include "TestFiles.h"
#include "foundation/DeploySettings.h"
#include "foundation/IconList.h"
#include "foundation/OidList.h"
#include "foundation/ProfileFile.h"
#include "foundation/RegularFile.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::Hostile;

// Runs its tests once per Hostile kind. Place puts such an object under the wanted name in a
// folder of the test's own, and StillThere tells afterwards whether it survived.
class HostileFilesTest : public ::testing::TestWithParam<Hostile> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Names of parameterised tests hold a slash, as in ProfileWriteLeavesItAlone/Fifo, which in a
    // path would mean a subfolder.
    for (char& c : name)
      if (c == '/') c = '-';
    folder_ = fs::temp_directory_path() / ("corvane-hostile-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Place(const char* name) {
    std::string path = (folder_ / name).string();
    EXPECT_TRUE(test::MakeHostile(path, GetParam()));
    return path;
  }
  bool StillThere(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link left in place of the object would not count
    // as the object.
    if (lstat(path.c_str(), &st) != 0) return false;
    return GetParam() == Hostile::kFifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode);
  }
  fs::path folder_;
};

struct Position {
  const char* file;
  // Reads the file at the path; true when the reader reported the failure
  // it has for an unreadable file.
  std::function<bool(const std::string&)> read;
};

// The readers fail in different ways: false with an empty buffer, an empty list, or the caller's
// default. The lambdas reduce these to one bool, so the test loop needs no case per reader.
const Position kPositions[] = {
    {"any file", [](const std::string& p) {
       std::string bytes;
       return !ReadRegularFile(p, bytes, 1 << 20) && bytes.empty();
     }},
    {"Config.ini", [](const std::string& p) { return ProfileFile::Load(p).SectionNames().empty(); }},
    {"deploy.ini", [](const std::string& p) { return DeploySettingIn({p}, "SavedPwdKey", "shipped") == "shipped"; }},
    {"icon.dat", [](const std::string& p) { return LoadIconList(p).empty(); }},
    {"Snmp.oid", [](const std::string& p) { return LoadOidList(p).empty(); }},
};

TEST_P(HostileFilesTest, ReadersReturnAtOnceWithTheirFailure) {
  for (const Position& position : kPositions) {
    SCOPED_TRACE(std::string(test::HostileName(GetParam())) + " as " + position.file);
    const std::string path = Place(position.file);
    bool failed = false;
    // The call runs on another thread, but the helper returns only after its future is ready, so
    // failed can be read afterwards without a race and the captured references stay valid.
    EXPECT_TRUE(test::ReturnsWithoutWaiting(path, [&] { failed = position.read(path); })) << "the reader waited";
    EXPECT_TRUE(failed);
    EXPECT_TRUE(StillThere(path));
  }
}

TEST_P(HostileFilesTest, OpenRegularFileSaysWhatTheNameIs) {
  const std::string path = Place("x");
  // fd starts at 0, so the -1 expected below has to come from the call.
  int fd = 0, error = 0;
  EXPECT_TRUE(test::ReturnsWithoutWaiting(path, [&] {
    fd = OpenRegularFile(path);
    error = errno;  // errno is the thread's own
  }));
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(error, GetParam() == Hostile::kFifo ? kNotRegularFile : EISDIR);
}

TEST_P(HostileFilesTest, ProfileWriteLeavesItAlone) {
  const std::string path = Place("Config.ini");
  ProfileWriteResult result;
  EXPECT_TRUE(test::ReturnsWithoutWaiting(
      path, [&] { result = UpdateProfileStrings(path, {{"Data", "PWD", "secret"}}); }));
  // The old content has to be read before it can be edited, so the failure is reported as a failed
  // read and not as a failed write.
  EXPECT_EQ(result.status, ProfileWriteResult::Status::kReadFailed) << result.message;
  EXPECT_NE(result.message.find(path), std::string::npos) << result.message;
  EXPECT_TRUE(StillThere(path));
}

// The suffix becomes part of the test name and so of the folder name built in SetUp; googletest
// accepts only letters, digits and underscores in it.
INSTANTIATE_TEST_SUITE_P(Kinds, HostileFilesTest, ::testing::Values(Hostile::kFifo, Hostile::kDirectory),
                         [](const auto& info) { return std::string(test::HostileName(info.param)) == "FIFO" ? "Fifo" : "Directory"; });

// Root passes access(W_OK) on any file: a file whose mode lets no one write
// is read-only for root too.
TEST(ProfileReadOnly, ModeBitsCountForRoot) {
  fs::path folder = fs::temp_directory_path() / ("corvane-readonly-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::path ini = folder / "Config.ini";
  test::WriteAll(ini, "[Data]\r\nPWD=old\r\n");
  fs::permissions(ini, fs::perms(0444));
  ProfileWriteResult result = UpdateProfileStrings(ini.string(), {{"Data", "PWD", "new"}});
  EXPECT_EQ(result.status, ProfileWriteResult::Status::kReadOnly) << result.message;
  // The status alone would not show that the bytes were left untouched.
  EXPECT_EQ(test::ReadAll(ini), "[Data]\r\nPWD=old\r\n");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace corvane
