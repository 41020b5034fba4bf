// Opening a file that a user, a folder or a stored setting names, for
// reading. The name may be a FIFO (an open would wait for a writer, a read
// for data), a device, a directory or a socket: the open never blocks
// (O_NONBLOCK | O_CLOEXEC), fstat then decides, and only a regular file is
// read. Every reader of Config.ini, deploy.ini, maps, pictures, icons,
// icon.dat and Snmp.oid goes through here.
//
// Threads: any; nothing is shared.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace corvane {

// errno of a name that is not a regular file (EISDIR for a directory).
inline constexpr int kNotRegularFile = EINVAL;

// A descriptor of the regular file at `path`, blocking again, or -1 with
// errno set (ENOENT, EACCES, EISDIR, kNotRegularFile ...). The caller closes it.
int OpenRegularFile(const std::string& path);

// The whole regular file. False with errno set otherwise, and EFBIG when it
// is over `maxBytes` (nothing is then kept: a partial read is no read).
// `mode`, when given, gets the file's permission bits.
bool ReadRegularFile(const std::string& path, std::string& bytes, size_t maxBytes, mode_t* mode = nullptr);

// Text for a failure of the two above (Chinese, for the log or the user).
std::string RegularFileErrorText(int error);

}  // namespace corvane
