// The SmsLog listing of Quillet and "mbtool sms log": rows newest first,
// filtered by a time range, the receiver, the status and a text in the
// content, one page at a time. Every value reaches the database as a bound
// parameter (LIKE patterns with their wildcards escaped).
//
// Threads: one connection, used by one thread at a time (the caller's).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/OdbcConnection.h"

namespace corvane::quillet {

struct SmsFilter {
  std::string from;  // "Y-m-d H:M:S" or empty (open); SendTime >= from
  std::string to;    // SendTime <= to
  std::string receiver;  // part of Phone; empty: any
  std::optional<int> status;  // Result code; nullopt: any
  std::string search;    // part of Content; empty: any
  long long limit = 100;
  long long offset = 0;
};

struct SmsRow {
  long long id = 0;
  std::string sendTime;
  std::string phone;
  std::string content;
  int result = 0;
};

// The status texts: 1 "已发送", 0 "发送失败", 2 "发送超时", 3 "等待发送".
std::string StatusText(int result);
// The code of a status given as a text or a number ("failed", "发送失败", "0").
std::optional<int> ParseStatus(const std::string& text);

// Checks and normalises the time texts; false with `error` when one is
// malformed, the range is reversed or the page is out of range.
bool CheckFilter(SmsFilter& filter, std::string* error);

// The rows of one page. False with `error` when the query fails.
bool QuerySmsLog(OdbcConnection& db, const SmsFilter& filter, std::vector<SmsRow>* rows,
                 std::string* error);
// How many rows the filter selects (limit and offset ignored); -1 on failure.
long long CountSmsLog(OdbcConnection& db, const SmsFilter& filter, std::string* error);

// One row as a JSON object on one line (no line end).
std::string SmsRowJson(const SmsRow& row);

}  // namespace corvane::quillet
