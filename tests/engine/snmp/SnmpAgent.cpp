/*
 * Launches a private snmpd for the tests and keeps it running for the lifetime of one SnmpAgent.
 * The constructor writes a configuration into a fresh temporary folder, picks a loopback port,
 * spawns the daemon and polls its log until it reports its version. pid_ is set at the end of that
 * path, so it doubles as the success flag, while a failure leaves its text in reason_. The
 * destructor ends the process first and then removes the folder the process was using.
 */
#include "snmp/SnmpAgent.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace corvane::test {
namespace {

// Binds to port 0 so that the kernel picks an unused port, reads the number back and releases it.
// The port is free again on return and another process may take it before snmpd binds, which is
// why the caller tries more than once. Returns 0 when a socket call fails.
int FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

const char* FindSnmpd() {
  for (const char* p : {"/usr/sbin/snmpd", "/usr/bin/snmpd"})
    if (access(p, X_OK) == 0) return p;
  return nullptr;
}

}  // namespace

SnmpAgent::SnmpAgent() {
  const char* snmpd = FindSnmpd();
  if (!snmpd) {
    reason_ = "snmpd is not installed (Debian package snmpd)";
    return;
  }
  // mkdtemp overwrites the XXXXXX in place, so this has to be a writable array.
  char tmpl[] = "/tmp/cvn-snmpd-XXXXXX";
  if (!mkdtemp(tmpl)) {
    reason_ = "no temporary folder";
    return;
  }
  folder_ = tmpl;
  const std::string conf = folder_ + "/snmpd.conf";
  {
    std::ofstream out(conf);
    out << "rocommunity public 127.0.0.1\n"
           "rwcommunity private 127.0.0.1\n"
           "override .1.3.6.1.2.1.1.3.0 timeticks 9006100\n"
           "override .1.3.6.1.4.1.8072.9999.1.0 integer -42\n"
           "override .1.3.6.1.4.1.8072.9999.2.0 counter 3000000000\n"
           "override .1.3.6.1.4.1.8072.9999.3.0 octet_str \"12abc value\"\n"
           "override .1.3.6.1.4.1.8072.9999.6.0 object_id .1.3.6.1.4.1.8072\n"
           "override -rw .1.3.6.1.4.1.8072.9999.7.0 octet_str \"initial\"\n"
           "override .1.3.6.1.4.1.8072.9999.8.0 integer 80\n"
           "override .1.3.6.1.4.1.8072.9999.9.0 octet_str \""
        << std::string(300, 'x') << "\"\n";
  }
  const std::string log = folder_ + "/snmpd.log";
  // A try that does not come up leaves pid_ at -1, and the loop goes on with a newly chosen port.
  for (int attempt = 0; attempt < 3 && pid_ < 0; ++attempt) {
    port_ = FreeUdpPort();
    const std::string endpoint = "udp:127.0.0.1:" + std::to_string(port_);
    const std::string pidFile = folder_ + "/snmpd.pid";
    std::vector<std::string> args = {snmpd, "-f", "-Lo", "-C", "-c", conf, "-p", pidFile, endpoint};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string envMibs = "MIBS=", envDir = "SNMP_PERSISTENT_DIR=" + folder_, envPath = "PATH=/usr/sbin:/usr/bin";
    char* envp[] = {envMibs.data(), envDir.data(), envPath.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC empties the log for each try, so a version line from an earlier try cannot be
    // mistaken for this one. Descriptor 1 must be opened before it is duplicated to 2.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, snmpd, &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      reason_ = "snmpd could not be started";
      return;
    }
    // Up when it says its version; gone when it could not bind the port.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool up = false;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(log);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.find("NET-SNMP version") != std::string::npos) {
        up = true;
        break;
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        // The child has been reaped here, so its pid must not reach the kill below.
        pid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (up) {
      pid_ = pid;
    } else if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  if (pid_ < 0) reason_ = "snmpd did not come up on a loopback port";
}

SnmpAgent::~SnmpAgent() {
  if (pid_ > 0) {
    // Waiting for the exit keeps snmpd from using the folder while it is removed, and leaves no
    // zombie.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

}  // namespace corvane::test
