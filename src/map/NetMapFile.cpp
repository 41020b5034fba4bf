// CNetMap: reading and writing the .mbd map file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <unordered_map>

#include "foundation/DatabaseFiles.h"
#include "foundation/Log.h"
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

// Writes the file image; every fwrite result is checked by the caller
// through ferror at the end (stdio keeps the error flag).
class ImageSink {
 public:
  explicit ImageSink(std::FILE* f) : f_(f) {}
  void I32(int32_t v) {
    unsigned char b[4];
    PutI32(b, v);
    Bytes(b, 4);
  }
  void Bytes(const void* p, size_t n) {
    if (ok_ && std::fwrite(p, 1, n, f_) != n) ok_ = false;
  }
  bool ok() const { return ok_; }

 private:
  std::FILE* f_;
  bool ok_ = true;
};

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

int CNetMap::Load(const std::string& path) {
  if (path.empty()) {
    MB_WARNING(true, "文件名非法.");
    return 0;
  }
  if (RefuseHeldDatabaseFile(path)) {
    MB_ERROR(true, "打开mbd文件错误..");
    return 0;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  struct stat st {};
  if (!file || fstat(fileno(file.get()), &st) != 0 || S_ISDIR(st.st_mode)) {
    MB_ERROR(true, "打开mbd文件错误..");
    return 0;
  }
  if (st.st_size == 0) {
    MB_ERROR(true, "File is empty");
    return 0;
  }
  static thread_local char buffer[1 << 16];
  std::setvbuf(file.get(), buffer, _IOFBF, sizeof buffer);
  FileByteSource source(file.get());
  return LoadFrom(source);
}

int CNetMap::LoadBytes(const void* data, size_t size) {
  if (size == 0) {
    MB_ERROR(true, "File is empty");
    return 0;
  }
  MemoryByteSource source(data, size);
  return LoadFrom(source);
}

int CNetMap::LoadFrom(ByteSource& source) {
  unsigned char word[8];
  const size_t got = source.Read(word, 4);
  const int32_t version = got == 4 ? ReadI32(word) : 0;
  if (got < 4 || version != kMapVersion) {
    MB_ERROR(true, "文件格式错误");
    return got == 4 && version >= kOldestMapVersion ? version : 0;
  }
  char background[kBackgroundSize] = {};
  if (source.Read(background, sizeof background) == 0) {
    MB_ERROR(true, "文件格式错误,背景读取失败");
    return 0;
  }
  background[kBackgroundSize - 1] = '\0';  // at most 255 bytes of text

  // A file without a local node keeps the one the engine start made.
  NodePtr keptLocal = m_local;
  ClearMap();

  auto lock = Lock();
  std::memcpy(m_background, background, sizeof background);
  int records = 0;
  NodePtr fileLocal;
  unsigned char image[kHostInfoSize];
  bool complete = true;  // all records were read (no allocation failure)
  for (;;) {
    const size_t n = source.Read(image, sizeof image);
    if (n == 0) break;
    if (n < sizeof image) std::memset(image + n, 0, sizeof image - n);
    if (ReadI32(image) == kEndRecordId && ReadI32(image + offsetof(HOSTINFO, nRtt)) == kEndRecordRtt) break;
    NodePtr node;
    try {
      node = std::make_shared<MapNode>();
      LoadHostInfo(image, *node);
      ClearRunTimeResults(*node);
      AppendNodeLocked(node);
    } catch (const std::bad_alloc&) {
      MB_SYSTEM(true, "new HOSTINFO error");
      complete = false;
      break;
    }
    ++records;
    if (node->nType == kNodeTypeLocal) fileLocal = node;
    if (n < sizeof image) break;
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
  auto renumberLowIds = [this] {
    for (const auto& n : m_nodes) {
      if (n->nId >= kLowestListId) continue;
      const int old = n->nId;
      n->nId = 0;
      NumberNode(*n);
      MB_WARNING(false, "节点编号无效: %d, 改为 %d", old, n->nId);
    }
  };
  if (!complete) {
    renumberLowIds();
    return records;
  }

  std::unordered_map<int32_t, NodePtr> byId;
  byId.reserve(m_nodes.size());
  for (const auto& node : m_nodes) byId.emplace(node->nId, node);  // the first of an id wins
  auto node = [&](int32_t id) -> NodePtr {
    if (id < kLowestListId) return nullptr;
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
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
  while (source.Read(word, 8) == 8) {
    if (ReadI32(word) == kLinkListMarker) break;
    NodePtr first = node(ReadI32(word)), second = node(ReadI32(word + 4));
    if (first && second) AddLinkLocked(first, second);
  }
  renumberLowIds();
  lock.unlock();
  Invalidate();
  return records;
}

bool CNetMap::Save(const std::string& path) {
  // Renaming a map over the database would replace it under the driver.
  if (RefuseHeldDatabaseFile(path)) return false;
  int scrollX = 0, scrollY = 0;
  if (m_canvas) m_canvas->ScrollPosition(scrollX, scrollY);
  // A node not painted yet has no id; paths and links could not name it.
  for (const auto& node : m_nodes)
    if (node) NumberNode(*node);

  // The map is written beside its final name and renamed over it only when
  // every byte is on disk, so a failed save leaves the old map intact.
  std::string target = path;
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    auto resolved = std::filesystem::canonical(path, ec);
    if (!ec) target = resolved.string();
  }
  std::string temp = target + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    MB_ERROR(true, "打开保存文件失败.");
    return false;
  }
  struct stat st {};
  fchmod(fd, ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    ::unlink(temp.c_str());
    MB_ERROR(true, "打开保存文件失败.");
    return false;
  }
  static thread_local char buffer[1 << 16];
  std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
  ImageSink out(f);
  {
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
  }
  bool ok = out.ok() && std::fflush(f) == 0 && fsync(fd) == 0;
  const int writeErrno = errno;
  ok = (std::fclose(f) == 0) && ok;
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    errno = writeErrno;
    MB_ERROR(true, "写入保存文件失败: %s", path.c_str());
    return false;
  }
  MB_INFO(true, "文件保存完成 %s", path.c_str());
  return true;
}

}  // namespace corvane
