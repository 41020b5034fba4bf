#include "records/DbTables.h"

#include <vector>

#include "records/ConnectionString.h"
#include "foundation/Log.h"
#include "records/ResultDb.h"

namespace corvane::records {
namespace {

// Column types per dialect: {counter key, date and time}.
struct Types {
  const char* counter;
  const char* timestamp;
};

std::vector<std::string> Statements(Dialect dialect) {
  Types t = dialect == Dialect::kPostgres ? Types{"SERIAL PRIMARY KEY", "TIMESTAMP"}
                                          : Types{"INTEGER PRIMARY KEY AUTOINCREMENT", "DATETIME"};
  std::string counter = t.counter, ts = t.timestamp;
  return {
      "CREATE TABLE IF NOT EXISTS PingInfo (id " + counter + ", HostIP VARCHAR(64), RecordTime " + ts +
          ", MaxRTT INTEGER, MinRTT INTEGER, AveRTT INTEGER, SendPackets INTEGER, LostPackets INTEGER,"
          " LostPacketRate INTEGER, StateFlag INTEGER, NetState VARCHAR(32), Remark VARCHAR(128),"
          " AssetNumber VARCHAR(64), StartTime " +
          ts +
          ", WorkTimeStart INTEGER, WorkTimeEnd INTEGER, AddedInfo VARCHAR(255), AlarmAddress VARCHAR(255))",
      "CREATE INDEX IF NOT EXISTS PingInfo_HostIP ON PingInfo (HostIP, RecordTime)",
      "CREATE INDEX IF NOT EXISTS PingInfo_RecordTime ON PingInfo (RecordTime)",
      "CREATE TABLE IF NOT EXISTS SnmpInfo (id " + counter +
          ", HostIP VARCHAR(64), HostName VARCHAR(64), RecordTime " + ts +
          ", OID1 VARCHAR(160), Value1 VARCHAR(255), OID2 VARCHAR(160), Value2 VARCHAR(255),"
          " OID3 VARCHAR(160), Value3 VARCHAR(255))",
      "CREATE INDEX IF NOT EXISTS SnmpInfo_HostIP ON SnmpInfo (HostIP, RecordTime)",
      "CREATE INDEX IF NOT EXISTS SnmpInfo_RecordTime ON SnmpInfo (RecordTime)",
      "CREATE TABLE IF NOT EXISTS admin (id " + counter +
          ", UserName VARCHAR(64) NOT NULL, Pwd VARCHAR(255), userType INTEGER NOT NULL DEFAULT 63)",
      "CREATE UNIQUE INDEX IF NOT EXISTS admin_UserName ON admin (UserName)",
      "CREATE TABLE IF NOT EXISTS SmsLog (ID " + counter +
          ", Phone VARCHAR(255), Content TEXT, Result INTEGER, SendTime " + ts + ")",
      "CREATE INDEX IF NOT EXISTS SmsLog_SendTime ON SmsLog (SendTime)",
  };
}

}  // namespace

bool CreateTables(OdbcConnection& connection, std::string* error) {
  Dialect dialect = connection.dialect();
  if (dialect != Dialect::kSqlite && dialect != Dialect::kPostgres) {
    if (error) *error = "tables are created on SQLite and PostgreSQL only, not on " + connection.DbmsName();
    return false;
  }
  for (const std::string& sql : Statements(dialect)) {
    if (!connection.Execute(sql)) {
      if (error) *error = connection.lastError().text;
      return false;
    }
  }
  return true;
}

bool PrepareEmbeddedDatabase(const std::string& dsn, const std::string& connectionString) {
  if (!IsEmbeddedDsn(dsn)) return true;
  OdbcConnection connection;
  if (!OpenDatabase(connection, connectionString)) return false;
  std::string error;
  if (!CreateTables(connection, &error)) {
    MB_ERROR(true, "Create tables Faile! %s", error.c_str());
    return false;
  }
  return true;
}

}  // namespace corvane::records
