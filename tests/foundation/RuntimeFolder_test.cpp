/*
 * Checks which folder is chosen for private runtime files, how a lock file is opened, and which
 * user is reported for the other end of a socket. The folder tests work below a fresh temporary
 * base, so the fallback path can be missing, too open, a link or someone else's. An accepted
 * folder shows as a path with an empty error, a refused one as an empty path with an error text.
 */
#include "foundation/RuntimeFolder.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>

#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace corvane;

namespace {

constexpr uid_t kNobody = 65534;

class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/cvn-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
  }
  void TearDown() override { fs::remove_all(base_); }
  std::string Folder(const std::string& name, mode_t mode) {
    const std::string path = base_ + "/" + name;
    fs::create_directory(path);
    // The umask can take bits from a new folder, so chmod sets the exact mode that a case needs,
    // such as 0777.
    chmod(path.c_str(), mode);
    return path;
  }
  std::string Fallback() const { return base_ + "/corvane-" + std::to_string(getuid()); }
  std::string base_;
};

TEST_F(RuntimeFolderTest, XdgRuntimeDirWhenPrivateElseOurOwnFolder) {
  const std::string good = Folder("xdg", 0700);
  const std::string open = Folder("open", 0755);
  fs::create_directory_symlink(good, base_ + "/link");
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    std::string expected;
  };
  // The "unset" case gets the fallback folder made, and the later cases must accept it as it then
  // stands. The link leads to the good folder, so being a link is the one thing against it.
  const Case cases[] = {
      {"private", good, good},
      {"trailing slash", good + "/", good},
      {"unset", std::nullopt, Fallback()},
      {"open to others", open, Fallback()},
      {"a link", base_ + "/link", Fallback()},
      {"relative", "xdg", Fallback()},
  };
  for (const Case& c : cases) {
    const RuntimeFolder folder = PrivateRuntimeFolder(c.xdg ? c.xdg->c_str() : nullptr, base_, getuid());
    EXPECT_EQ(folder.path, c.expected) << c.name;
    EXPECT_EQ(folder.error, "") << c.name;
  }
  struct stat st {};
  ASSERT_EQ(lstat(Fallback().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RuntimeFolderTest, AFallbackFolderMadeByOthersOrOpenIsRefused) {
  Folder("corvane-" + std::to_string(getuid()), 0777);
  RuntimeFolder folder = PrivateRuntimeFolder(nullptr, base_, getuid());
  EXPECT_EQ(folder.path, "");
  EXPECT_NE(folder.error.find("对其他用户开放 (权限 777)"), std::string::npos) << folder.error;

  fs::remove_all(Fallback());
  // base_ is our own and has mode 0700 from mkdtemp, so the refusal can only come from the link
  // itself.
  fs::create_directory_symlink(base_, Fallback());
  folder = PrivateRuntimeFolder(nullptr, base_, getuid());
  EXPECT_EQ(folder.path, "");
  EXPECT_NE(folder.error.find("符号链接"), std::string::npos) << folder.error;

  // Another user's folder: as root, made for nobody.
  if (getuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  fs::remove(Fallback());
  Folder("corvane-" + std::to_string(getuid()), 0700);
  ASSERT_EQ(chown(Fallback().c_str(), kNobody, kNobody), 0);
  folder = PrivateRuntimeFolder(nullptr, base_, getuid());
  EXPECT_EQ(folder.path, "");
  EXPECT_NE(folder.error.find("属于其他用户"), std::string::npos) << folder.error;
}

TEST_F(RuntimeFolderTest, TheLockFileNeverFollowsALink) {
  const std::string victim = base_ + "/victim", lock = base_ + "/x.lock";
  // The target does not exist, so an open that followed the link would create it.
  fs::create_symlink(victim, lock);
  errno = 0;
  EXPECT_EQ(OpenLockFile(lock), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(fs::exists(victim));

  const int fd = OpenLockFile(base_ + "/real.lock");
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  close(fd);
}

TEST(PeerUid, TheOtherEndOfAUnixSocket) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // This process made both ends, so the peer is our own user; a pipe has no such peer and gives
  // -1.
  EXPECT_EQ(PeerUid(fds[0]), static_cast<long>(getuid()));
  close(fds[0]);
  close(fds[1]);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  EXPECT_EQ(PeerUid(pipeFds[0]), -1);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
