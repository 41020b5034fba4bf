// "测试连接": connects with a connection string and reports the driver, the
// server's product and version, and which of our tables exist. Also the
// data sources of odbc.ini for the choice in the window.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvane::dataforge {

struct ProbeReport {
  bool connected = false;
  std::string error;  // password masked
  std::string dbms;   // SQL_DBMS_NAME
  std::string version;  // SQL_DBMS_VER
  std::string driver;   // SQL_DRIVER_NAME and SQL_DRIVER_VER
  std::vector<std::pair<std::string, bool>> tables;  // PingInfo, SnmpInfo, admin, SmsLog

  bool AllTablesExist() const;
  std::string MissingTables() const;  // "SnmpInfo, SmsLog"
  std::string Summary() const;        // the lines shown to the user
};

ProbeReport ProbeConnection(const std::string& connectionString, int loginTimeoutSeconds = 10);

// The user and system data sources unixODBC knows, by name.
std::vector<std::string> OdbcDataSources();

}  // namespace corvane::dataforge
