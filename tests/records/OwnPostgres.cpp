/*
 * Finds the newest installed PostgreSQL programs, builds a cluster in a temporary folder and
 * drives it through child processes that are forked and waited for. The constructor does the setup
 * and records the first obstacle as a skip reason, which Start checks before doing anything. The
 * port and data folder chosen there stay fixed, so a stopped server comes back at the same address
 * with the same data. CreateDatabase needs a started server, and ConnectionString names a database
 * that exists only after that call.
 */
#include "OwnPostgres.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "records/OdbcConnection.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServerUser = "postgres";

// The newest /usr/lib/postgresql/*/bin holding initdb; empty when none.
std::string ServerPrograms() {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path() / "bin");
  if (found.empty()) return {};
  // Versions compare as numbers: as text "9" would sort after "10" and the older server would be
  // picked.
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return std::stoi(a.parent_path().filename().string()) < std::stoi(b.parent_path().filename().string());
  });
  return found.back().string();
}

// A loopback port nobody listens on now.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // Port 0 in the zeroed address lets the kernel choose, and getsockname reads the choice back.
  // The socket never listens, so closing it frees the port for the server. A failure returns 0.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

}  // namespace

OwnPostgres::OwnPostgres() {
  bin_ = ServerPrograms();
  if (bin_.empty()) {
    unavailable_ = "the PostgreSQL server programs (/usr/lib/postgresql/*/bin) are not installed";
    return;
  }
  if (geteuid() == 0 && getpwnam(kServerUser) == nullptr) {
    unavailable_ = "running as root and there is no user 'postgres' to run the server as";
    return;
  }
  // A subfolder, because initdb refuses a folder that is not empty and command.log already lies in
  // the outer one when it runs.
  data_ = folder_.path() + "data";
  std::error_code ec;
  fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec, ec);
  if (geteuid() == 0) {
    const passwd* user = getpwnam(kServerUser);
    if (chown(folder_.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
      unavailable_ = "cannot hand the cluster folder to 'postgres'";
      return;
    }
  }
  std::string output;
  // With "trust" no password is asked for, which is why ConnectionString carries only the user
  // name.
  if (!RunAsServerUser({bin_ + "/initdb", "-D", data_, "-A", "trust", "-U", "corvane", "-E", "UTF8"}, &output)) {
    unavailable_ = "initdb failed: " + output;
    return;
  }
  port_ = FreeLoopbackPort();
  if (port_ == 0) unavailable_ = "no free loopback port";
}

OwnPostgres::~OwnPostgres() {
  // The folder is removed by its own destructor after this body, so the server has to be down
  // first.
  if (running_) Stop("immediate");
}

bool OwnPostgres::RunAsServerUser(const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> command;
  if (geteuid() == 0) command = {"/usr/sbin/runuser", "-u", kServerUser, "--"};
  command.insert(command.end(), args.begin(), args.end());
  std::string logFile = folder_.path() + "command.log";
  std::vector<char*> argv;
  // argv points into the strings of command, which must not change from here to execv.
  for (auto& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    // The server inherits nothing of the test's but its standard streams.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit keeps the child from running on as a second copy of the
    // test process.
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  if (output) {
    std::error_code ec;
    if (fs::exists(logFile, ec)) {
      FILE* f = std::fopen(logFile.c_str(), "r");
      char buffer[4096];
      size_t n = f ? std::fread(buffer, 1, sizeof buffer, f) : 0;
      if (f) std::fclose(f);
      // At most the first 4096 bytes are handed back.
      output->assign(buffer, n);
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool OwnPostgres::Start() {
  if (!unavailable_.empty()) return false;
  // The Unix socket goes into the test's folder as well, away from the default directory a shared
  // server may use.
  const std::string options =
      "-p " + std::to_string(port_) + " -k " + folder_.path() + " -c listen_addresses=127.0.0.1";
  running_ = RunAsServerUser({bin_ + "/pg_ctl", "-D", data_, "-l", folder_.path() + "server.log", "-w", "-o",
                              options, "start"});
  return running_;
}

bool OwnPostgres::Stop(const char* mode) {
  if (!running_) return true;
  // If pg_ctl fails, running_ stays true and the destructor tries again.
  running_ = !RunAsServerUser({bin_ + "/pg_ctl", "-D", data_, "-m", mode, "-w", "stop"});
  return !running_;
}

std::string OwnPostgres::ConnectionString() const {
  return "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(port_) +
         ";Database=corvane;UID=corvane";
}

bool OwnPostgres::CreateDatabase() {
  OdbcConnection connection;
  // Connects to "postgres", which initdb creates, since "corvane" does not exist yet.
  return connection.Connect(WithDatabase(ConnectionString(), "postgres"), 5) &&
         connection.Execute("CREATE DATABASE corvane");
}

}  // namespace corvane::test
