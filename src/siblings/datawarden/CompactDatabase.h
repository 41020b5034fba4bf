// "压缩数据库": SQLite gives back the free pages of the file (VACUUM), with
// the expected size shown first; PostgreSQL vacuums and analyses our tables.
#pragma once

#include <string>

#include "records/LoginState.h"
#include "records/OdbcConnection.h"

namespace corvane::datawarden {

struct CompactPlan {
  bool supported = false;
  long long currentBytes = -1;
  long long expectedBytes = -1;  // SQLite: the pages in use; -1 when not known
  std::string description;       // for the confirmation
};

CompactPlan PlanCompact(OdbcConnection& db);

// Only the administrator; false with `error`.
bool CompactDatabase(const LoginState& state, OdbcConnection& db, std::string* error);

}  // namespace corvane::datawarden
