/*
 * Builds the start-up result in a fixed order: connection string, embedded database, result
 * database, then the account check. Each step uses the same composed string.
 */
#include "records/RecordsStartup.h"

#include "records/ConnectionString.h"
#include "records/DbTables.h"
#include "records/UserStore.h"

namespace corvane {

RecordsStartup StartRecords(const std::string& dsn, const std::string& dbq, const std::string& pwd,
                            const std::string& programFolder, ResultDbOptions options) {
  RecordsStartup startup;
  startup.connectionString = ComposeConnectionString({dsn, dbq, pwd}, programFolder);
  PrepareEmbeddedDatabase(dsn, startup.connectionString);
  // Overrides whatever the caller chose.
  options.writerThread = true;  // a hanging server never holds up the UI thread
  startup.resultDb = std::make_unique<ResultDb>(startup.connectionString, std::move(options));
  // The account check runs only after a successful open; otherwise the hint stays unset and the
  // closed ResultDb is still returned.
  if (startup.resultDb->Open()) {
    if (UserStore(startup.connectionString).HasAnyAccount() == false)
      startup.firstAccountHint = kFirstAccountHint;
  }
  return startup;
}

RecordsStartup StartRecords(const AppSettings& settings, ResultDbOptions options) {
  return StartRecords(settings.DSN, settings.DBQ, settings.PWD, settings.programFolder, std::move(options));
}

}  // namespace corvane
