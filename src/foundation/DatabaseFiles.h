// The SQLite database files this process has open through the ODBC driver.
//
// On Linux, closing any descriptor of a file drops every POSIX record lock
// the process holds on that file, and SQLite's WAL mode relies on those
// locks to know which connections are alive. If anything but the driver
// opens and closes `Corvane.db`, `-wal`, `-shm` or `-journal` in a process
// that has the database open, the next program of the suite to close the
// database takes itself for the last one and deletes the WAL that this
// process still writes into: its rows are lost and the index can break.
// So every place that opens a file a user or a folder listing named checks
// here first, with stat() only.
//
// Threads: any thread; the list is guarded by one mutex. The ODBC
// connection holds a file from its connect to its disconnect.
#pragma once

#include <string>

namespace corvane {

void HoldDatabaseFile(const std::string& path);
// Undoes one HoldDatabaseFile of the same path.
void ReleaseDatabaseFile(const std::string& path);

// True when `path` names a held database file or one of its companions
// (-wal, -shm, -journal), by name or through a link: such a path must not
// be opened outside the driver.
bool IsHeldDatabaseFile(const std::string& path);

// IsHeldDatabaseFile, and when true one Warning line that says why the file
// is not opened. For the places that then fail as for an unreadable file.
bool RefuseHeldDatabaseFile(const std::string& path);

}  // namespace corvane
