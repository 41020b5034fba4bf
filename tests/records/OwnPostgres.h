// A PostgreSQL cluster of the test's own, for outages: initdb into a
// temporary folder, the server on a free loopback port, started, killed and
// removed by the test. The shared test server is never touched.
//
// As root the server programs run as the user "postgres" (initdb refuses
// root). Tests skip when the server programs are not installed.
#pragma once

#include <string>

#include "TestDb.h"

namespace corvane::test {

class OwnPostgres {
 public:
  OwnPostgres();   // initdb; not started
  ~OwnPostgres();  // stops the server (immediately) and removes the folder
  OwnPostgres(const OwnPostgres&) = delete;
  OwnPostgres& operator=(const OwnPostgres&) = delete;

  // Empty when the cluster is usable; otherwise why not (a skip reason).
  const std::string& unavailable() const { return unavailable_; }
  bool Start();
  // "immediate" is a kill: no checkpoint, open connections cut at once.
  bool Stop(const char* mode = "immediate");
  int port() const { return port_; }
  // The connection string of the database "corvane" on it.
  std::string ConnectionString() const;
  // Creates the database "corvane" (the server must run).
  bool CreateDatabase();

 private:
  bool RunAsServerUser(const std::vector<std::string>& args, std::string* output = nullptr);

  TempFolder folder_;
  std::string bin_;
  std::string data_;
  int port_ = 0;
  bool running_ = false;
  std::string unavailable_;
};

#define CORVANE_SKIP_WITHOUT_OWN_POSTGRES(cluster)                                       \
  do {                                                                                 \
    if (!(cluster).unavailable().empty()) GTEST_SKIP() << (cluster).unavailable();     \
  } while (0)

}  // namespace corvane::test
