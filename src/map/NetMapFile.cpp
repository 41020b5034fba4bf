// CNetMap: reading and writing the .mbd map file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/DatabaseFiles.h"
#include "foundation/Log.h"
#include "foundation/RegularFile.h"
#include "foundation/SaveTemporary.h"
#include "map/NetMap.h"

namespace corvane {
namespace {

int32_t ReadI32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void PutI32(unsigned char* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// Logs a failure of the map file at `level` (with the status-bar echo) and
// returns it; `line` is the caller's source line.
Failure<MapFileFailure> Report(MapFileError kind, int level, std::string text, int line,
                               int32_t version = 0) {
  WriteLog(text, level, true, line, false);
  return Fail(MapFileFailure{kind, std::move(text), version});
}

bool WriteAll(int fd, const unsigned char* p, size_t n, off_t at) {
  while (n > 0) {
    const ssize_t w = pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

// Buffered writes from the start of a descriptor; the first failure sticks.
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd), buffer_(new unsigned char[kChunk]) {}
  void I32(int32_t v) {
    unsigned char b[4];
    PutI32(b, v);
    Bytes(b, 4);
  }
  void Bytes(const void* p, size_t n) {  // n <= kChunk
    if (used_ + n > kChunk) Flush();
    std::memcpy(buffer_.get() + used_, p, n);
    used_ += n;
  }
  // Flushes; true when every byte was written. size() is then the total.
  bool Finish() {
    Flush();
    return ok_;
  }
  off_t size() const { return size_; }

 private:
  static constexpr size_t kChunk = 1 << 16;
  void Flush() {
    if (ok_ && used_ > 0) ok_ = WriteAll(fd_, buffer_.get(), used_, size_);
    size_ += static_cast<off_t>(used_);
    used_ = 0;
  }
  int fd_;
  std::unique_ptr<unsigned char[]> buffer_;
  size_t used_ = 0;
  off_t size_ = 0;
  bool ok_ = true;
};

using ImageWriter = std::function<void(FileSink&)>;

struct NodePairHash {
  size_t operator()(const std::pair<const MapNode*, const MapNode*>& p) const {
    const std::hash<const MapNode*> h;
    return h(p.first) * 31 + h(p.second);
  }
};

// The whole file, or nothing when it cannot be read.
std::optional<std::vector<unsigned char>> ReadWholeFile(const std::string& path) {
  const int fd = OpenRegularFile(path);
  std::unique_ptr<std::FILE, FileCloser> f(fd < 0 ? nullptr : ::fdopen(fd, "rb"));
  if (!f) {
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  std::vector<unsigned char> bytes;
  unsigned char chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  if (std::ferror(f.get())) return std::nullopt;
  return bytes;
}

enum class WriteOutcome { kWritten, kCannotCreate, kFailed, kDamaged };

// The map is written beside its final name and renamed over it only when
// every byte is on disk, so a failed save leaves the old map intact.
WriteOutcome WriteReplacing(const std::string& target, const ImageWriter& writeImage) {
  RemoveStaleSaveTemporaries(target);  // left by a save that was killed
  std::string temp = SaveTemporaryTemplate(target);
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return WriteOutcome::kCannotCreate;
  struct stat st {};
  fchmod(fd, ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  FileSink out(fd);
  writeImage(out);
  bool ok = out.Finish() && fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    return WriteOutcome::kFailed;
  }
  SyncFolderOf(target);  // the rename itself survives a crash
  return WriteOutcome::kWritten;
}

// A folder that takes no new file while the map in it may be written: the
// map is overwritten in place, its old bytes kept in memory and written back
// when the new ones do not all reach the disk.
WriteOutcome WriteInPlace(const std::string& target, const ImageWriter& writeImage) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return WriteOutcome::kCannotCreate;
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return WriteOutcome::kCannotCreate;
  const std::optional<std::vector<unsigned char>> old = ReadWholeFile(target);
  if (!old) {
    ::close(fd);
    return WriteOutcome::kCannotCreate;  // what cannot be read cannot be restored
  }
  FileSink out(fd);
  writeImage(out);
  WriteOutcome outcome = WriteOutcome::kWritten;
  if (!out.Finish() || ftruncate(fd, out.size()) != 0 || fsync(fd) != 0) {
    const bool restored = WriteAll(fd, old->data(), old->size(), 0) &&
                          ftruncate(fd, static_cast<off_t>(old->size())) == 0 && fsync(fd) == 0;
    outcome = restored ? WriteOutcome::kFailed : WriteOutcome::kDamaged;
  }
  ::close(fd);  // after fsync: nothing left to fail
  return outcome;
}

}  // namespace

void CNetMap::ClearMap() {
  {
    auto lock = Lock();
    for (auto& node : m_nodes) {
      node->iconWnd.reset();
      node->owner = nullptr;
    }
    m_nodes.clear();
  }
  {
    auto lock = Lock();
    m_current.clear();
  }
  {
    auto lock = Lock();
    m_preset.clear();
  }
  {
    auto lock = Lock();
    m_history.clear();
  }
  {
    auto lock = Lock();
    m_links.clear();
    m_checked.clear();
  }
  m_local = nullptr;
  m_pathStart = nullptr;
  m_linkFrom = nullptr;
}

MapLoadResult CNetMap::Load(const std::string& path) {
  if (path.empty()) return Report(MapFileError::kEmptyPath, kLogWarning, "文件名非法.", __LINE__);
  if (RefuseHeldDatabaseFile(path))
    return Report(MapFileError::kCannotOpen, kLogError, "打开mbd文件错误..", __LINE__);
  // A FIFO, a device or a directory at the name is no map (and is never waited on).
  const int fd = OpenRegularFile(path);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    return Report(MapFileError::kCannotOpen, kLogError, "打开mbd文件错误..", __LINE__);
  }
  if (st.st_size == 0) {
    ::close(fd);
    return Report(MapFileError::kEmptyFile, kLogError, "File is empty", __LINE__);
  }
  FileByteSource source(fd);
  MapLoadResult result = LoadFrom(source);
  ::close(fd);
  return result;
}

MapLoadResult CNetMap::LoadBytes(const void* data, size_t size) {
  if (size == 0) return Report(MapFileError::kEmptyFile, kLogError, "File is empty", __LINE__);
  MemoryByteSource source(data, size);
  return LoadFrom(source);
}

MapLoadResult CNetMap::LoadFrom(ByteSource& source) {
  unsigned char word[8];
  const size_t got = source.Read(word, 4);
  const int32_t version = got == 4 ? ReadI32(word) : 0;
  if (got < 4 || version != kMapVersion) {
    const bool older = got == 4 && version >= kOldestMapVersion;
    return Report(older ? MapFileError::kOlderVersion : MapFileError::kBadFormat, kLogError, "文件格式错误",
                  __LINE__, version);
  }
  char background[kBackgroundSize] = {};
  if (source.Read(background, sizeof background) == 0)
    return Report(MapFileError::kNoBackground, kLogError, "文件格式错误,背景读取失败", __LINE__);
  background[kBackgroundSize - 1] = '\0';  // at most 255 bytes of text

  // A file without a local node keeps the one the engine start made.
  NodePtr keptLocal = m_local;
  ClearMap();

  auto lock = Lock();
  std::memcpy(m_background, background, sizeof background);
  MapLoaded loaded;
  NodePtr fileLocal;
  bool complete = true;  // all records were read (no allocation failure)
  bool listsFollow = true;  // the bytes after the end record can be read
  // Records are read a batch at a time straight into new nodes (one copy
  // from the file, where a stack image would add a second); the nodes past
  // the end record are dropped and the bytes read into them read again.
  constexpr size_t kBatch = 32;
  for (bool more = true; more;) {
    NodePtr batch[kBatch];
    iovec parts[kBatch];
    size_t made = 0;
    try {
      for (; made < kBatch; ++made) {
        batch[made] = std::make_shared<MapNode>(MapNode::Unfilled{});
        parts[made] = {batch[made]->Image(), kHostInfoSize};
      }
    } catch (const std::bad_alloc&) {
      MB_SYSTEM(true, "new HOSTINFO error");
      complete = more = false;
    }
    const size_t got = source.ReadParts({parts, made});
    for (size_t i = 0; i < made; ++i) {
      const size_t at = i * kHostInfoSize;
      const size_t n = got > at ? std::min(got - at, kHostInfoSize) : 0;
      if (n == 0) {
        more = false;
        break;
      }
      unsigned char* image = batch[i]->Image();
      if (n < kHostInfoSize) std::memset(image + n, 0, kHostInfoSize - n);
      if (ReadI32(image) == kEndRecordId && ReadI32(image + offsetof(HOSTINFO, nRtt)) == kEndRecordRtt) {
        listsFollow = source.Unread(got - at - n);
        more = false;
        break;
      }
      const NodePtr& node = batch[i];
      LoadHostInfoInPlace(*node);
      ClearRunTimeResults(*node);
      AppendNodeLocked(node);
      ++loaded.records;
      if (node->nType == kNodeTypeLocal) fileLocal = node;
      if (n < kHostInfoSize) {
        more = false;
        break;
      }
    }
  }

  if (fileLocal) {
    m_local = fileLocal;
  } else if (keptLocal) {
    m_local = keptLocal;
    if (FindByIdLocked(m_local->nId)) {  // its id went to a node of the file
      m_local->nId = 0;
      NumberNode(*m_local);
    }
    m_local->owner = this;
    m_nodes.insert(m_nodes.begin(), m_local);
  }
  m_pathStart = m_local;
  // Ids below the list range cannot stand in a path or link list (they are
  // the lists' markers); such a node from an edited file gets a fresh id
  // once the lists are read, so that a later save cannot cut them short.
  // Id 0 only means "not numbered yet".
  // The ids in use are counted once, so that numbering k nodes costs k
  // look-ups rather than k walks of the map; the ids given are those
  // NumberNode gives (the next free value of the shared counter).
  auto renumberLowIds = [this] {
    if (std::none_of(m_nodes.begin(), m_nodes.end(), [](const NodePtr& n) { return n->nId < kLowestListId; }))
      return;
    std::unordered_map<int32_t, int> inUse;  // id -> nodes that have it
    for (const auto& n : m_nodes) ++inUse[n->nId];
    int& counter = m_settings.nextNodeId;
    for (const auto& n : m_nodes) {
      if (n->nId >= kLowestListId) continue;
      const int old = n->nId;
      if (--inUse[old] == 0) inUse.erase(old);
      do {
        ++counter;
      } while (inUse.count(counter) != 0);
      n->nId = counter;
      ++inUse[counter];
      if (old != 0) MB_WARNING(false, "节点编号无效: %d, 改为 %d", old, n->nId);
    }
  };
  if (!complete || !listsFollow) {
    renumberLowIds();
    return loaded;
  }

  // (id, list index) sorted: one block for the whole map, where a hash map
  // would allocate once per node. Of nodes sharing an id the first wins.
  std::vector<std::pair<int32_t, size_t>> byId;
  byId.reserve(m_nodes.size());
  for (size_t i = 0; i < m_nodes.size(); ++i) byId.emplace_back(m_nodes[i]->nId, i);
  std::sort(byId.begin(), byId.end());
  auto node = [&](int32_t id) -> NodePtr {
    if (id < kLowestListId) return nullptr;
    auto it = std::lower_bound(byId.begin(), byId.end(), std::pair<int32_t, size_t>{id, 0});
    return it == byId.end() || it->first != id ? nullptr : m_nodes[it->second];
  };
  for (auto [list, marker] :
       {std::pair{&m_current, kCurrentPathMarker}, std::pair{&m_preset, kPresetPathMarker},
        std::pair{&m_history, kHistoryPathMarker}}) {
    while (source.Read(word, 4) == 4) {
      const int32_t id = ReadI32(word);
      if (id == marker) break;
      if (NodePtr n = node(id)) list->push_back(n);
    }
  }
  // The pairs linked so far, in either direction: AddLinkLocked's own check
  // walks the whole link list, which makes a large list quadratic.
  std::unordered_set<std::pair<const MapNode*, const MapNode*>, NodePairHash> linked;
  while (source.Read(word, 8) == 8) {
    if (ReadI32(word) == kLinkListMarker) {
      loaded.whole = true;
      break;
    }
    NodePtr first = node(ReadI32(word)), second = node(ReadI32(word + 4));
    if (!first || !second) continue;
    const MapNode *a = first.get(), *b = second.get();
    const std::pair<const MapNode*, const MapNode*> pair = std::minmax(a, b);
    if (!linked.count(pair) && AppendLinkLocked(first, second)) linked.insert(pair);
  }
  renumberLowIds();
  lock.unlock();
  Invalidate();
  return loaded;
}

MapSaveResult CNetMap::Save(const std::string& path) {
  // Renaming a map over the database would replace it under the driver.
  if (RefuseHeldDatabaseFile(path))
    return Report(MapFileError::kCannotCreate, kLogError, "打开保存文件失败.", __LINE__);
  int scrollX = 0, scrollY = 0;
  if (m_canvas) m_canvas->ScrollPosition(scrollX, scrollY);
  // A node not painted yet has no id; paths and links could not name it.
  for (const auto& node : m_nodes)
    if (node) NumberNode(*node);

  auto writeImage = [&](FileSink& out) {
    auto lock = Lock();
    out.I32(kMapVersion);
    out.Bytes(m_background, sizeof m_background);
    unsigned char image[kHostInfoSize];
    for (const auto& node : m_nodes) {
      if (!node) continue;
      HOSTINFO record = node->Record();
      // Modular sums: a hostile rectangle read from a file cannot overflow.
      auto moved = [](int32_t v, int by) {
        return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(by));
      };
      record.rcIcon.left = moved(record.rcIcon.left, scrollX);
      record.rcIcon.right = moved(record.rcIcon.right, scrollX);
      record.rcIcon.top = moved(record.rcIcon.top, scrollY);
      record.rcIcon.bottom = moved(record.rcIcon.bottom, scrollY);
      StoreHostInfo(record, image);
      out.Bytes(image, sizeof image);
    }
    HOSTINFO end = ZeroHostInfo();
    end.nId = kEndRecordId;
    end.nRtt = kEndRecordRtt;
    StoreHostInfo(end, image);
    out.Bytes(image, sizeof image);
    for (auto [list, marker] :
         {std::pair{&m_current, kCurrentPathMarker}, std::pair{&m_preset, kPresetPathMarker},
          std::pair{&m_history, kHistoryPathMarker}}) {
      for (const auto& n : *list)
        if (n) out.I32(n->nId);
      out.I32(marker);
    }
    for (const auto& link : m_links) {
      out.I32(link->first->nId);
      out.I32(link->second->nId);
    }
    out.I32(kLinkListMarker);
    out.I32(kLinkListMarker);
  };

  std::string target = path;  // a linked map stays a link
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    auto resolved = std::filesystem::canonical(path, ec);
    if (!ec) target = resolved.string();
  }
  WriteOutcome outcome = WriteReplacing(target, writeImage);
  if (outcome == WriteOutcome::kCannotCreate) outcome = WriteInPlace(target, writeImage);
  switch (outcome) {
    case WriteOutcome::kWritten:
      MB_INFO(true, "文件保存完成 %s", path.c_str());
      return {};
    case WriteOutcome::kCannotCreate:
      return Report(MapFileError::kCannotCreate, kLogError, "打开保存文件失败.", __LINE__);
    case WriteOutcome::kFailed:
      return Report(MapFileError::kWriteFailed, kLogError, "写入保存文件失败: " + path, __LINE__);
    case WriteOutcome::kDamaged:
      break;
  }
  return Report(MapFileError::kFileDamaged, kLogError, "写入保存文件失败, 原文件未能恢复: " + path, __LINE__);
}

}  // namespace corvane
