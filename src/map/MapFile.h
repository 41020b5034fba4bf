// The .mbd map file: constants of its layout and the byte sources the
// loader reads from. Layout (little-endian int32): version, background
// char[256], HOSTINFO images in node-list order, an end record (nId 253,
// nRtt 65534), the current, preset and history path ids each closed by its
// marker (228, 232, 234), then link id pairs closed by the pair 220, 220.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace corvane {

inline constexpr int32_t kMapVersion = 20130208;
inline constexpr int32_t kOldestMapVersion = 20101212;  // results from here up are old versions
inline constexpr size_t kBackgroundSize = 256;
inline constexpr int32_t kEndRecordId = 253;
inline constexpr int32_t kEndRecordRtt = 65534;
inline constexpr int32_t kCurrentPathMarker = 228;
inline constexpr int32_t kPresetPathMarker = 232;
inline constexpr int32_t kHistoryPathMarker = 234;
inline constexpr int32_t kLinkListMarker = 220;
inline constexpr int32_t kLowestListId = 255;  // list values below this are never node ids

// Sequential bytes; Read returns fewer than `n` only at the end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual size_t Read(void* out, size_t n) = 0;
};

class MemoryByteSource : public ByteSource {
 public:
  MemoryByteSource(const void* data, size_t size)
      : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  size_t Read(void* out, size_t n) override;

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
};

class FileByteSource : public ByteSource {
 public:
  explicit FileByteSource(std::FILE* file) : file_(file) {}
  size_t Read(void* out, size_t n) override;

 private:
  std::FILE* file_;
};

}  // namespace corvane
