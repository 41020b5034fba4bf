// The private folder of this user's sockets and locks (the single-instance
// socket of Meshboard and its start lock), and the checks that keep other
// local users out of them.
//
// The folder is $XDG_RUNTIME_DIR when that is a real folder owned by this
// user with no access for anyone else; otherwise a folder "corvane-<uid>"
// of our own under the temporary folder, created 0700, whose owner and mode
// are checked whenever it already exists (another user may have made it
// first). Threads: any; nothing is cached.
#pragma once

#include <sys/types.h>

#include <string>

namespace corvane {

struct RuntimeFolder {
  std::string path;   // without a trailing '/'; empty when unusable
  std::string error;  // why it is unusable (Chinese text for the user)
};

// From the environment: XDG_RUNTIME_DIR, then "/tmp".
RuntimeFolder PrivateRuntimeFolder();
// The same rule with its inputs given (tests): `xdgRuntimeDir` may be null.
RuntimeFolder PrivateRuntimeFolder(const char* xdgRuntimeDir, const std::string& tempFolder, uid_t uid);

// Empty when `path` is a folder, not a link, owned by `uid`, with no group
// or other permission bits; else the reason.
std::string CheckPrivateFolder(const std::string& path, uid_t uid);

// Opens (creating 0600) a lock file without following a link at its name;
// -1 with errno set otherwise (ELOOP for a link).
int OpenLockFile(const std::string& path);

// The user id of the process at the other end of a connected Unix-domain
// socket, or -1 when it cannot be told.
long PeerUid(int socketFd);

}  // namespace corvane
