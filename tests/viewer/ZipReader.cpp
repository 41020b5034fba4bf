/*
 * Finds one member of a zip file through the central directory and returns its unpacked bytes. The
 * whole file is read into memory, the end record gives the place and number of the directory
 * entries, and the matching entry leads to the local header and the data. A missing file or
 * member, a damaged structure or an unsupported method gives nullopt.
 */
#include "ZipReader.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace corvane::histora::test {
namespace {

// Zip numbers are little-endian. The casts to uint8_t stop bytes above 0x7f from being
// sign-extended. The caller checks the bounds.
uint32_t U16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

}  // namespace

std::optional<std::string> ReadZipMember(const std::string& zipPath, const std::string& member) {
  std::ifstream in(zipPath, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string b = s.str();
  if (b.size() < 22) return std::nullopt;
  // Searched from the back because the end record comes last, with only an optional comment after
  // its 22 fixed bytes.
  size_t end = b.rfind(std::string("PK\5\6", 4));
  if (end == std::string::npos || end + 22 > b.size()) return std::nullopt;
  size_t entries = U16(b, end + 10), at = U32(b, end + 16);
  for (size_t i = 0; i < entries && at + 46 <= b.size(); ++i) {
    uint32_t method = U16(b, at + 10), packed = U32(b, at + 20), size = U32(b, at + 24);
    uint32_t nameLength = U16(b, at + 28), extra = U16(b, at + 30), comment = U16(b, at + 32);
    uint32_t local = U32(b, at + 42);
    std::string name = b.substr(at + 46, nameLength);
    // Moves on before the name is compared, so that continue lands on the next entry.
    at += 46 + nameLength + extra + comment;
    if (name != member) continue;
    if (local + 30 > b.size()) return std::nullopt;
    // The local header has its own name and extra lengths, and the extra field may differ from the
    // directory's, so the data start is worked out from these.
    size_t data = local + 30 + U16(b, local + 26) + U16(b, local + 28);
    if (data + packed > b.size()) return std::nullopt;
    if (method == 0) return b.substr(data, packed);
    if (method != 8) return std::nullopt;
    std::string out(size, '\0');
    z_stream z{};
    // Negative window bits select raw deflate, as zip members have no zlib header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data() + data));
    z.avail_in = packed;
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = size;
    int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    // With Z_FINISH and a buffer of the stated size, anything but a complete stream counts as
    // failure.
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

}  // namespace corvane::histora::test
