/*
 * Finds the place text for an IPv4 address in a binary file of address ranges. The first 8 bytes
 * give the offsets of the first and last index entry; each 7-byte entry holds a start address and
 * the offset of a record with the end address, then country and area, inline or by redirect.
 * Lookup searches the index, LocationText reads the record found, and the GBK result becomes
 * UTF-8. File contents are read through ReadAt, which refuses ranges beyond the size taken at
 * opening.
 */
#include "dialogs/IpLocation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/GbkCodec.h"

namespace corvane {
namespace {

constexpr size_t kTextLimit = 51;
constexpr int kEntrySize = 7;

uint32_t Le(const unsigned char* b, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}

}  // namespace

uint32_t IpTextToNumber(std::string_view text) {
  std::string walk(text);
  walk += '.';
  uint32_t octets[4] = {0, 0, 0, 0};
  int count = 0;
  std::string part;
  for (char c : walk) {
    if (c != '.') {
      part += c;
      continue;
    }
    if (count < 4) octets[count] = static_cast<uint32_t>(std::atol(part.c_str())) & 0xFF;
    ++count;
    part.clear();
  }
  return (octets[0] << 24) | (octets[1] << 16) | (octets[2] << 8) | octets[3];
}

IpLocationReader::IpLocationReader(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat st {};
  unsigned char header[8];
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  if (!ReadAt(0, header, sizeof header)) return;  // open, but nothing to find
  first_ = Le(header, 4);
  last_ = Le(header + 4, 4);
}

IpLocationReader::~IpLocationReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool IpLocationReader::ReadAt(uint64_t offset, void* buffer, size_t size) {
  // Compared by subtraction, so that a large offset plus size can't wrap round and pass.
  if (fd_ < 0 || offset > size_ || size > size_ - offset) return false;
  return ::pread(fd_, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

int IpLocationReader::ByteAt(uint64_t offset) {
  unsigned char b;
  return ReadAt(offset, &b, 1) ? b : -1;
}

uint32_t IpLocationReader::Offset3At(uint64_t offset) {
  unsigned char b[3];
  // Three bytes reach 0xFFFFFF at most, so UINT32_MAX can't be mistaken for an offset that was
  // read.
  return ReadAt(offset, b, 3) ? Le(b, 3) : UINT32_MAX;
}

int64_t IpLocationReader::ZeroWithin50(uint64_t from) {
  for (uint64_t j = 0; j < 50; ++j)
    if (ByteAt(from + j) == 0) return static_cast<int64_t>(from + j);
  return -1;
}

int IpLocationReader::EntryCount() const {
  if (fd_ < 0) return 0;
  const int64_t span = static_cast<int64_t>(last_) - static_cast<int64_t>(first_);
  if (span < 0) return 0;
  // last_ is the offset of the last entry itself, hence the + 1: offsets 100 and 121 give 21 / 7 +
  // 1 = 4 entries.
  const int64_t count = span / kEntrySize + 1;
  return count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
}

// Returns the start address, or -1, which 64 bits keep apart from 255.255.255.255. It also leaves
// the end of the range in end_, valid until the next call.
int64_t IpLocationReader::ReadEntry(int j) {
  if (j < 0 || j >= EntryCount()) return -1;
  unsigned char entry[kEntrySize];
  if (!ReadAt(static_cast<uint64_t>(first_) + static_cast<uint64_t>(kEntrySize) * j, entry, sizeof entry))
    return -1;
  unsigned char end[4];
  end_ = ReadAt(Le(entry + 4, 3), end, 4) ? Le(end, 4) : 0;
  return Le(entry, 4);
}

int IpLocationReader::FindEntry(std::string_view address) {
  const uint32_t ip = IpTextToNumber(address);
  const int n = EntryCount();
  int hi = n - 1, lo = 0, mid = hi / 2;
  if (hi <= 0) return -1;
  while (lo < hi) {
    const int64_t s = ReadEntry(mid);
    if (s < 0) return -1;
    if (ip == s) return mid;
    // With two entries left mid equals lo and could no longer advance, so both are tested by
    // range. For starts 10, 20, 30, 40 and address 35, lo goes 0, 1, 2, and entry 2 matches if its
    // end is at least 35.
    if (hi - lo <= 1) {
      for (int j = lo; j <= hi; ++j) {
        const int64_t start = ReadEntry(j);
        if (start < 0 || start > ip) continue;
        if (ip <= end_) return j;
      }
      return -1;
    }
    if (ip <= s)
      hi = mid;
    else
      lo = mid;
    mid = lo + (hi - lo) / 2;
  }
  return -1;
}

// Stops after a zero byte, at the end of the file or at 51 bytes. *next gets the first unread
// offset: past the zero of a text that ended, right after the 51st byte of one that was cut.
std::string IpLocationReader::TextAt(uint64_t offset, uint64_t* next) {
  std::string text;
  uint64_t at = offset;
  while (text.size() < kTextLimit) {
    const int b = ByteAt(at);
    if (b < 0) break;
    ++at;
    if (b == 0) break;
    text += static_cast<char>(b);
  }
  if (next) *next = at;
  return text;
}

std::string IpLocationReader::RedirectedText(uint32_t offset) {
  if (offset == UINT32_MAX || offset > last_) return {};
  return TextAt(offset);
}

std::string IpLocationReader::LocationText(int index) {
  if (index < 0 || index >= EntryCount()) return kIpNotFound;
  const uint64_t r = Offset3At(static_cast<uint64_t>(first_) + static_cast<uint64_t>(kEntrySize) * index + 4);
  kind_ = 0;
  if (r == UINT32_MAX || r + 8 > size_) return {};  // no record there: kind 0
  std::string country, area;
  const int m = ByteAt(r + 4);
  if (m == 2) {
    country = RedirectedText(Offset3At(r + 5));
    // The mode byte and its 3-byte offset fill r + 4 to r + 7, so the area starts at r + 8.
    if (ByteAt(r + 8) != 2) {
      kind_ = 3;
      area = TextAt(r + 8);
    } else {
      kind_ = 4;
      area = RedirectedText(Offset3At(r + 9));
    }
  } else if (m == 1) {
    // Mode 1 moves country and area together to x, where the country may be redirected once more.
    const uint32_t x = Offset3At(r + 5);
    if (x == UINT32_MAX) return {};
    if (ByteAt(x) == 2) {
      country = RedirectedText(Offset3At(x + 1));
      if (ByteAt(x + 4) != 2) {
        kind_ = 7;
        area = TextAt(x + 4);
      } else {
        kind_ = 8;
        area = RedirectedText(Offset3At(x + 5));
      }
    } else {
      const int64_t zero = ZeroWithin50(x);
      if (zero < 0) return {};  // kind 0
      uint64_t after = 0;
      country = TextAt(x, &after);
      if (ByteAt(zero + 1) == 2) {
        kind_ = 6;
        area = RedirectedText(Offset3At(zero + 2));
      } else {
        kind_ = 5;
        area = TextAt(after);
      }
    }
  } else {
    // Unlike in mode 1, a missing zero doesn't end the read: the country is cut at 51 bytes and
    // the area is read on from there.
    const int64_t zero = ZeroWithin50(r + 4);
    uint64_t after = 0;
    country = TextAt(r + 4, &after);
    if (zero >= 0 && ByteAt(zero + 1) == 2) {
      kind_ = 2;
      area = RedirectedText(Offset3At(zero + 2));
    } else {
      kind_ = 1;
      area = TextAt(after);
    }
  }
  return country + " " + area;
}

std::string IpLocationReader::Lookup(std::string_view address) {
  if (address.empty()) return kIpAskAddress;
  if (!IsOpen()) return kIpFileNotOpen;
  const int index = FindEntry(address);
  if (index < 0) return kIpNotFound;
  return GbkToUtf8(LocationText(index));
}

std::string LookupLocation(std::string_view address, const std::string& dataFile) {
  if (address.find('*') != std::string_view::npos) return kIpWildcard;
  std::error_code ec;
  // With the error_code, a failed check counts as a missing file instead of throwing.
  if (!std::filesystem::exists(dataFile, ec)) return kIpFileMissing;
  IpLocationReader reader(dataFile);
  return reader.Lookup(address);
}

}  // namespace corvane
