// Fixture databases for the sibling programs' tests: a fresh SQLite file
// or PostgreSQL database (records' TestDatabase) with our tables, and rows
// written the way Meshboard and Kestrel write them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../records/TestDb.h"
#include "records/OdbcConnection.h"

namespace corvane::siblings::test {

using corvane::test::Backend;

// A test database with the tables created and one open connection.
struct Fixture {
  explicit Fixture(Backend backend);
  bool ready() const { return db.IsConnected(); }
  // One SmsLog row; returns its ID.
  long long AddSms(const std::string& time, const std::string& phone, const std::string& content, int result);
  // `count` PingInfo rows, one a second from `firstTime` on (every column filled).
  void AddPings(const std::string& firstTime, int count, const std::string& host = "192.0.2.1");
  long long Count(const std::string& table);

  corvane::test::TestDatabase database;
  OdbcConnection db;
};

// A program folder whose Config.ini names a fixture database.
struct Station {
  explicit Station(Backend backend = Backend::kSqlite);
  corvane::test::TempFolder folder;
  Fixture fx;
};

// A local time text `seconds` after "2026-01-01 00:00:00".
std::string TimeAt(long long seconds);

}  // namespace corvane::siblings::test
