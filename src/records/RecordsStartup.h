// What Meshboard does with its records at start-up: compose the connection
// string from the DB keys, create the tables of the embedded database when
// they are missing, open the result database, and find out whether the
// `admin` table still waits for its first account. UI thread, at start.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/AppSettings.h"
#include "records/ResultDb.h"

namespace corvane {

struct RecordsStartup {
  std::string connectionString;  // also the UserStore's
  // Opened (writing on its writer thread), or closed after a logged failure.
  std::unique_ptr<ResultDb> resultDb;
  // kFirstAccountHint when the admin table is readable and empty.
  std::optional<std::string> firstAccountHint;
};

RecordsStartup StartRecords(const AppSettings& settings, ResultDbOptions options = {});
// The same from the keys and the program folder (tests, other programs).
RecordsStartup StartRecords(const std::string& dsn, const std::string& dbq, const std::string& pwd,
                            const std::string& programFolder, ResultDbOptions options = {});

}  // namespace corvane
