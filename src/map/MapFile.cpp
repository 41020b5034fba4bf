#include "map/MapFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace corvane {

size_t ByteSource::ReadParts(std::span<const iovec> parts) {
  size_t total = 0;
  for (const iovec& part : parts) {
    const size_t got = Read(part.iov_base, part.iov_len);
    total += got;
    if (got < part.iov_len) break;
  }
  return total;
}

size_t MemoryByteSource::Read(void* out, size_t n) {
  // pos_ never passes size_, so the subtraction cannot wrap.
  const size_t take = std::min(n, size_ - pos_);
  if (take > 0) std::memcpy(out, data_ + pos_, take);
  pos_ += take;
  return take;
}

bool MemoryByteSource::Unread(size_t n) {
  if (n > pos_) return false;
  pos_ -= n;
  return true;
}

size_t FileByteSource::FromBuffer(unsigned char* out, size_t n) {
  const size_t take = std::min(n, end_ - begin_);
  std::memcpy(out, buffer_ + begin_, take);
  begin_ += take;
  return take;
}

size_t FileByteSource::Read(void* out, size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  size_t got = FromBuffer(p, n);
  while (got < n) {
    const ssize_t r = ::read(fd_, buffer_, sizeof buffer_);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    begin_ = 0;
    end_ = static_cast<size_t>(r);
    got += FromBuffer(p + got, n - got);
  }
  return got;
}

size_t FileByteSource::ReadParts(std::span<const iovec> parts) {
  std::vector<iovec> rest(parts.begin(), parts.end());
  size_t total = 0;
  size_t first = 0;  // rest[first] is the first part not filled yet
  // Drops `n` filled bytes from the front of the parts.
  auto advance = [&](size_t n) {
    total += n;
    while (first < rest.size() && n >= rest[first].iov_len) n -= rest[first++].iov_len;
    if (first < rest.size()) {
      rest[first].iov_base = static_cast<unsigned char*>(rest[first].iov_base) + n;
      rest[first].iov_len -= n;
    }
  };
  while (first < rest.size() && begin_ < end_)
    advance(FromBuffer(static_cast<unsigned char*>(rest[first].iov_base), rest[first].iov_len));
  while (first < rest.size()) {
    const int count = static_cast<int>(std::min<size_t>(rest.size() - first, IOV_MAX));
    const ssize_t r = ::readv(fd_, rest.data() + first, count);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    advance(static_cast<size_t>(r));
  }
  return total;
}

bool FileByteSource::Unread(size_t n) {
  const off_t back = static_cast<off_t>(n + (end_ - begin_));
  if (::lseek(fd_, -back, SEEK_CUR) < 0) return false;
  begin_ = end_ = 0;
  return true;
}

int LoadResultNumber(const MapLoadResult& result) {
  if (result) return result->records;
  return result.error().kind == MapFileError::kOlderVersion ? result.error().version : 0;
}

}  // namespace corvane
