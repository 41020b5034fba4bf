// The single-instance socket against another local user: a socket bound
// first by someone else, a client of someone else, a linked start lock.
// The other user is nobody, in a child process that drops root; the cases
// that need it skip with a reason when not run as root.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>

#include <cstring>
#include <filesystem>
#include <string>

#include "map/ui/SingleInstance.h"
#include "UiTestSupport.h"

namespace fs = std::filesystem;
using namespace corvane;
using corvane::test::WaitFor;

namespace {

constexpr uid_t kNobody = 65534;

class SingleInstanceSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cvn-instance-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    chmod(folder_.c_str(), 0777);  // the other user may bind here
    socket_ = folder_ + "/Corvane_2012";
    setenv("CORVANE_INSTANCE_NAME", socket_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("CORVANE_INSTANCE_NAME");
    fs::remove_all(folder_);
  }
  static void RequireRoot() {
    if (getuid() != 0) GTEST_SKIP() << "playing another local user needs root";
  }
  std::string folder_;
  std::string socket_;
};

// A child running as nobody: binds the socket and reports how many bytes a
// connecting peer sent it, or connects and sends `message`.
pid_t AsNobody(const std::string& path, const char* message, int reportFd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (message != nullptr) {
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
    if (write(fd, message, std::strlen(message)) < 0) _exit(4);
    char byte;
    while (read(fd, &byte, 1) > 0) {
    }
    _exit(0);
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) _exit(3);
  chmod(path.c_str(), 0777);
  if (write(reportFd, "L", 1) != 1) _exit(4);
  for (;;) {
    const int peer = accept(fd, nullptr, nullptr);
    if (peer < 0) _exit(5);
    char buffer[256];
    const ssize_t n = read(peer, buffer, sizeof buffer);
    const char report = n > 0 ? 'D' : 'E';  // data, or an empty connection
    if (write(reportFd, &report, 1) != 1) _exit(4);
    close(peer);
  }
}

std::string Drain(int fd) {
  std::string got;
  char c;
  while (read(fd, &c, 1) == 1) got += c;
  return got;
}

TEST_F(SingleInstanceSafety, ASocketBoundByAnotherUserIsAnErrorAndGetsNothing) {
  RequireRoot();
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t squatter = AsNobody(socket_, nullptr, report[1]);
  char ready = 0;
  ASSERT_EQ(read(report[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'L');

  SingleInstance instance;
  EXPECT_EQ(instance.Begin(), SingleInstance::Start::kUnsafe);
  EXPECT_TRUE(instance.UnsafeReason().contains(QStringLiteral("属于其他用户"))) << instance.UnsafeReason().toStdString();
  EXPECT_FALSE(SingleInstance::SendShowSignal("/maps/secret.mbd"));

  // Both probes connected and hung up without a byte.
  char seen[2] = {};
  ASSERT_EQ(read(report[0], &seen[0], 1), 1);
  ASSERT_EQ(read(report[0], &seen[1], 1), 1);
  kill(squatter, SIGKILL);
  waitpid(squatter, nullptr, 0);
  close(report[1]);
  EXPECT_EQ(std::string(seen, 2) + Drain(report[0]), "EE");
  close(report[0]);
}

TEST_F(SingleInstanceSafety, AShowSignalFromAnotherUserIsRefused) {
  RequireRoot();
  SingleInstance first;
  ASSERT_EQ(first.Begin(), SingleInstance::Start::kFirst);
  chmod(socket_.c_str(), 0777);  // let the other user reach it at all
  QStringList received;
  QObject::connect(&first, &SingleInstance::showRequested, [&](const QString& p) { received << p; });

  const pid_t other = AsNobody(socket_, "6 1 /maps/planted.mbd\n", -1);
  int status = 0;
  ASSERT_TRUE(WaitFor([&] { return waitpid(other, &status, WNOHANG) == other; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  WaitFor([] { return false; }, 200);
  EXPECT_TRUE(received.isEmpty());

  // This user's own signal still gets through.
  ASSERT_TRUE(SingleInstance::SendShowSignal("/maps/mine.mbd"));
  ASSERT_TRUE(WaitFor([&] { return !received.isEmpty(); }));
  EXPECT_EQ(received, QStringList({"/maps/mine.mbd"}));
}

TEST_F(SingleInstanceSafety, ALinkedStartLockCreatesNothing) {
  const std::string victim = folder_ + "/victim";
  fs::create_symlink(victim, socket_ + ".lock");
  SingleInstance instance;
  EXPECT_EQ(instance.Begin(), SingleInstance::Start::kUnsafe);
  EXPECT_TRUE(instance.UnsafeReason().contains(QStringLiteral("启动锁"))) << instance.UnsafeReason().toStdString();
  EXPECT_FALSE(fs::exists(victim));
}

TEST(SingleInstanceFolder, TheSocketLivesInThePrivateRuntimeFolder) {
  char tmpl[] = "/tmp/cvn-xdg-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);  // mkdtemp makes it 0700
  const std::string xdg = tmpl;
  setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
  unsetenv("CORVANE_INSTANCE_NAME");
  EXPECT_EQ(SingleInstance::ServerName().toStdString(), xdg + "/Corvane_2012");
  SingleInstance first;
  ASSERT_EQ(first.Begin(), SingleInstance::Start::kFirst);
  struct stat st {};
  ASSERT_EQ(lstat((xdg + "/Corvane_2012").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_TRUE(fs::exists(xdg + "/Corvane_2012.lock"));
  SingleInstance second;
  EXPECT_EQ(second.Begin(), SingleInstance::Start::kAnotherRuns);
  unsetenv("XDG_RUNTIME_DIR");
  fs::remove_all(xdg);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
