// The reader of the IP-location data file (the QQWry.DAT layout): a header
// with the first and last index offsets, 7-byte index entries sorted by
// start address, and records of an end address followed by a country and an
// area text, each in place or redirected. Every offset read from the file is
// checked against the file's length: one pointing outside gives an empty
// text, never a read outside the file.
//
// Threads: a reader belongs to one thread; LookupLocation builds its own
// reader per call, so concurrent lookups share nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr const char* kIpNotFound = "没有查到";
inline constexpr const char* kIpAskAddress = "请输入IP地址";
inline constexpr const char* kIpFileNotOpen = "(未安装QQWry.DAT文件)";
inline constexpr const char* kIpFileMissing = "(未安装IP数据库文件)";
inline constexpr const char* kIpWildcard = "N/A";

// "a.b.c.d" as a number, first octet most significant: each part's leading
// digits, low 8 bits kept; missing parts are 0.
uint32_t IpTextToNumber(std::string_view text);

class IpLocationReader {
 public:
  explicit IpLocationReader(const std::string& path);
  ~IpLocationReader();
  IpLocationReader(const IpLocationReader&) = delete;
  IpLocationReader& operator=(const IpLocationReader&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int EntryCount() const;
  // The entry whose range holds `address`, or -1.
  int FindEntry(std::string_view address);
  // Country + " " + area of entry `index` (GBK); "没有查到" outside the index.
  std::string LocationText(int index);
  // The whole chain for one address text, as UTF-8 (or one of the texts above).
  std::string Lookup(std::string_view address);
  // The record kind (0 to 8) LocationText found last.
  int LastKind() const { return kind_; }

 private:
  // Start address of entry j; its end address into end_. -1 outside.
  int64_t ReadEntry(int j);
  // The byte at `offset`, -1 outside the file.
  int ByteAt(uint64_t offset);
  bool ReadAt(uint64_t offset, void* buffer, size_t size);
  // The 3-byte offset stored at `offset`; UINT32_MAX when it is outside.
  uint32_t Offset3At(uint64_t offset);
  // The position of the first zero byte in [from, from + 50), or -1.
  int64_t ZeroWithin50(uint64_t from);
  // Text at `offset` up to a zero byte or 51 bytes; empty for an offset
  // past the last index entry or outside the file. `next` gets the
  // position after the zero byte.
  std::string TextAt(uint64_t offset, uint64_t* next = nullptr);
  std::string RedirectedText(uint32_t offset);

  int fd_ = -1;
  uint64_t size_ = 0;
  uint32_t first_ = 0;
  uint32_t last_ = 0;
  uint32_t end_ = 0;
  int kind_ = 0;
};

// The node dialog's lookup: "N/A" for a text with "*", "(未安装IP数据库文件)"
// when "<folder><IPDataFile>" does not exist, else the reader's Lookup,
// as UTF-8.
std::string LookupLocation(std::string_view address, const std::string& dataFile);

}  // namespace corvane
