/*
 * Keeps the state of each checked address between runs in a small text file. Load reads the file
 * into a map keyed by node id, slot and address, and ApplyTo copies the matching states into a
 * network map as previous states. Save writes the current states of a map and does not use loaded
 * entries, so a run loads and applies before it checks, and saves afterwards.
 */
#include "tools/CheckStateFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace corvane::mbtool {
namespace {

// Load compares the first line with this text exactly, so changing it makes existing files
// unreadable.
constexpr const char* kHeader = "corvane-check-state 1";

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal before it took any bytes is tried again; other failures end
    // the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<CheckStateFile> CheckStateFile::Load(const std::string& path, std::string& error) {
  CheckStateFile file;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Only a file that does not exist counts as a first run; one that exists but cannot be opened
    // is an error.
    if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) return file;
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string line;
  if (!std::getline(in, line) || line != kHeader) {
    error = path + ": not a check state file (its first line is not \"" + kHeader + "\")";
    return std::nullopt;
  }
  for (int number = 2; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    int id = 0, slot = 0, state = 0;
    std::string address;
    // "12 0 2 hostA" gives node 12, slot 0, state 2 and address hostA. One bad line rejects the
    // whole file instead of leaving a partial state.
    if (!(fields >> id >> slot >> state >> address) || slot < 0 || slot >= kMaxNodeAddrs) {
      error = path + ": line " + std::to_string(number) + " is damaged";
      return std::nullopt;
    }
    file.states_[{id, slot, address}] = state;
  }
  return file;
}

void CheckStateFile::ApplyTo(CNetMap& map) const {
  for (size_t n = 0; n < map.NodeCount(); ++n) {
    const NodePtr node = map.NodeAt(n);
    if (!node) continue;
    for (int slot = 0; slot < kMaxNodeAddrs; ++slot) {
      // The address is part of the key, so a slot whose address was changed finds no entry and
      // keeps the nPrevState it has.
      auto it = states_.find({node->nId, slot, GetText(node->addr[slot].szAddr)});
      if (it != states_.end()) node->addr[slot].nPrevState = it->second;
    }
  }
}

bool CheckStateFile::Save(const std::string& path, const CNetMap& map, std::string& error) {
  std::string text = std::string(kHeader) + "\n";
  for (size_t n = 0; n < map.NodeCount(); ++n) {
    const NodePtr node = map.NodeAt(n);
    if (!node) continue;
    for (int slot = 0; slot < kMaxNodeAddrs; ++slot) {
      const ADDRINFO& a = node->addr[slot];
      const std::string address = GetText(a.szAddr);
      // Load splits lines at white space, so an empty address or one with a blank would not read
      // back. Slots not yet checked have no state worth keeping.
      if (address.empty() || address.find_first_of(" \t\r\n") != std::string::npos || a.tChecked == 0)
        continue;
      text += std::to_string(node->nId) + " " + std::to_string(slot) + " " + std::to_string(a.nState) + " " +
              address + "\n";
    }
  }
  // The file is made in the same folder because rename cannot cross file systems; mkstemp puts the
  // final name into temp.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = path + ": cannot create a file beside it: " + std::strerror(errno);
    return false;
  }
  // The data is synced before the rename, so the name does not come to stand for contents still
  // unwritten.
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
  // After a failure the temporary file is removed and the earlier state file stays as it was.
  if (!ok) {
    error = path + ": cannot be written: " + std::strerror(errno);
    unlink(temp.c_str());
  }
  return ok;
}

}  // namespace corvane::mbtool
