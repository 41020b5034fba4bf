// The rows of one record table in a time range, every column as text, for
// the export Datawarden offers before it deletes them.
#pragma once

#include <string>
#include <vector>

#include "records/OdbcConnection.h"
#include "siblings/common/RecordTables.h"
#include "siblings/common/RowExport.h"

namespace corvane::datawarden {

// Rows with from <= time < to (an empty `from`: from the first row), in key
// order; the column names as `header`, the largest key in `lastKey` (-1
// when no row). False with `error`.
bool ReadTableRange(OdbcConnection& db, const siblings::RecordTable& table, const std::string& from,
                    const std::string& to, siblings::ExportRow* header, std::vector<siblings::ExportRow>* rows,
                    long long* lastKey, std::string* error);

}  // namespace corvane::datawarden
