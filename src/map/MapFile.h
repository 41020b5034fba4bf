// The .mbd map file: constants of its layout, the typed results of loading
// and saving it, and the byte sources the loader reads from. Layout
// (little-endian int32): version, background char[256], HOSTINFO images in
// node-list order, an end record (nId 253, nRtt 65534), the current, preset
// and history path ids each closed by its marker (228, 232, 234), then link
// id pairs closed by a pair whose first id is 220 (written as 220, 220).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <sys/uio.h>

#include "foundation/Result.h"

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

// Why a map file could not be read or written. Each kind has its log text.
enum class MapFileError {
  kEmptyPath,     // "文件名非法."
  kCannotOpen,    // "打开mbd文件错误.."
  kEmptyFile,     // "File is empty"
  kBadFormat,     // "文件格式错误": missing, or below kOldestMapVersion
  kOlderVersion,  // "文件格式错误": a version from kOldestMapVersion up, not kMapVersion
  kNoBackground,  // "文件格式错误,背景读取失败"
  kNoNodes,       // the open sequence: a map without node records is nothing usable
  kCannotCreate,  // "打开保存文件失败."
  kWriteFailed,   // "写入保存文件失败: " + path; the old file is intact
  kFileDamaged,   // writing in place failed and so did restoring the old bytes
};

struct MapFileFailure {
  MapFileError kind;
  std::string message;  // as logged
  int32_t version = 0;  // kOlderVersion: the file's version number
};

// A load that read the file: the map now holds what it read.
struct MapLoaded {
  int records = 0;     // node records read (0 for a map without nodes)
  bool whole = false;  // read up to the end of the link list; false: the file ends early
};

using MapLoadResult = Result<MapLoaded, MapFileFailure>;
using MapSaveResult = Result<void, MapFileFailure>;

// The load result as one number, the form `mbtool map dump` prints: the
// records read, an older version's number, or 0 for every other failure.
int LoadResultNumber(const MapLoadResult& result);

// Sequential bytes; Read returns fewer than `n` only at the end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual size_t Read(void* out, size_t n) = 0;
  // Fills the parts in order as one Read of their total would; returns the
  // bytes read. A source may read them straight into the parts.
  virtual size_t ReadParts(std::span<const iovec> parts);
  // Steps back `n` bytes of those read (they are read again next); false
  // when the source cannot.
  virtual bool Unread(size_t n) = 0;
};

class MemoryByteSource : public ByteSource {
 public:
  MemoryByteSource(const void* data, size_t size)
      : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  size_t Read(void* out, size_t n) override;
  bool Unread(size_t n) override;

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A regular file's descriptor (not owned) from its current offset. Small
// reads are served from a buffer; ReadParts hands the parts to the kernel
// (readv), so a large read is copied once, as a plain read of the file is.
// A read error ends the bytes as the file's end does.
class FileByteSource : public ByteSource {
 public:
  explicit FileByteSource(int fd) : fd_(fd) {}
  size_t Read(void* out, size_t n) override;
  size_t ReadParts(std::span<const iovec> parts) override;
  bool Unread(size_t n) override;

 private:
  size_t FromBuffer(unsigned char* out, size_t n);
  int fd_;
  unsigned char buffer_[1 << 14];
  size_t begin_ = 0;  // buffer_[begin_, end_) is read from the file, not yet handed out
  size_t end_ = 0;
};

}  // namespace corvane
