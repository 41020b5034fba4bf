// The IP-location reader on arbitrary file contents: every lookup and every
// entry's text stays inside the file (ASan reports any read outside it).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "dialogs/IpLocation.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("iploc", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  {
    IpLocationReader reader("/proc/self/fd/" + std::to_string(fd));
    const int count = reader.EntryCount();
    for (int i = 0; i < count && i < 64; ++i) {
      const std::string text = reader.LocationText(i);
      if (text.size() > 2 * 51 + 1) __builtin_trap();  // two texts of at most 51 bytes
    }
    for (const char* address : {"0.0.0.0", "1.2.3.4", "192.0.2.1", "255.255.255.255"}) reader.Lookup(address);
  }
  close(fd);
  return 0;
}
