// A process that writes PingInfo rows the way Meshboard does while a test
// prunes: one insert every 2 ms on its own connection until the stop file
// exists, then prints "<written> <failed> <longest insert ms>" and the first
// failure's text.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "records/OdbcConnection.h"
#include "records/OdbcStatement.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: row_writer CONNECTION TIME STOPFILE\n");
    return 2;
  }
  corvane::OdbcConnection db;
  if (!db.Connect(argv[1])) {
    std::printf("0 1 0\n%s\n", db.lastError().text.c_str());
    return 1;
  }
  auto insert = db.Prepare("INSERT INTO PingInfo (HostIP, RecordTime, StateFlag) VALUES (?, ?, 0)");
  long written = 0, failed = 0;
  long long longest = 0;
  std::string firstFailure;
  struct stat st {};
  while (stat(argv[3], &st) != 0) {
    insert->BindText(1, "198.51.100.7");
    insert->BindTimestampText(2, argv[2]);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = insert->Execute();
    longest = std::max<long long>(
        longest, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    if (ok) ++written;
    else if (failed++ == 0) firstFailure = db.lastError().text;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::printf("%ld %ld %lld\n%s\n", written, failed, longest, firstFailure.c_str());
  return 0;
}
