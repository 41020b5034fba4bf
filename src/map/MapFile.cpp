/*
 * Supplies the map loader with bytes from memory or an open stdio file, and reduces a load result
 * to one number.
 */
#include "map/MapFile.h"

#include <algorithm>
#include <cstring>

namespace corvane {

size_t MemoryByteSource::Read(void* out, size_t n) {
  // pos_ never passes size_, so the subtraction cannot wrap.
  const size_t take = std::min(n, size_ - pos_);
  if (take > 0) std::memcpy(out, data_ + pos_, take);
  pos_ += take;
  return take;
}

size_t FileByteSource::Read(void* out, size_t n) {
  size_t got = 0;
  auto* p = static_cast<unsigned char*>(out);
  // Repeats after a short fread; only a read of 0 bytes ends it early.
  while (got < n) {
    const size_t r = std::fread(p + got, 1, n - got, file_);
    if (r == 0) break;
    got += r;
  }
  return got;
}

int LoadResultNumber(const MapLoadResult& result) {
  if (result) return result->records;
  return result.error().kind == MapFileError::kOlderVersion ? result.error().version : 0;
}

}  // namespace corvane
