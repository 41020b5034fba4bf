#include "foundation/ProfileFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "foundation/GbkCodec.h"
#include "foundation/Log.h"
#include "foundation/PrivateFiles.h"
#include "foundation/RegularFile.h"
#include "foundation/SaveTemporary.h"

namespace corvane {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Larger files are refused rather than half read: a write must never replace
// content it could not load.
constexpr size_t kMaxFileBytes = 64u << 20;

bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1A;
}

std::string_view TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

// GBK trail bytes are never blanks, so trimming bytes from the end is safe.
std::string_view TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(static_cast<unsigned char>(s[n - 1]))) --n;
  return s.substr(0, n);
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// ASCII letters folded to lower case; the second byte of a double-byte GBK
// character is left alone (it may be an ASCII letter).
std::string Fold(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 0x81 && c <= 0xFE) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + ('a' - 'A'));
    }
  }
  return out;
}

enum class Eol : uint8_t { kNone, kLf, kCrLf };

std::string_view EolBytes(Eol eol) { return eol == Eol::kCrLf ? "\r\n" : eol == Eol::kLf ? "\n" : ""; }

enum class LineKind : uint8_t { kOther, kSection, kKey };

struct Line {
  std::string text;  // the bytes of the line without its line break
  Eol eol = Eol::kNone;
  LineKind kind = LineKind::kOther;
  size_t skip = 0;        // bytes not part of the content (a byte-order mark)
  size_t valueStart = 0;  // key lines: offset of the value (after '=' and blanks)

  bool IsBlankLine() const { return Trim(std::string_view(text).substr(skip)).empty(); }
  std::string_view Content() const { return std::string_view(text).substr(skip); }
  // Key lines: the key as written (trimmed).
  std::string_view Key() const {
    std::string_view c = Content();
    return Trim(c.substr(0, c.find('=')));
  }
  // Key lines: the value as the profile functions return it: up to a NUL,
  // trimmed, one pair of enclosing quotes removed.
  std::string_view Value() const {
    std::string_view v = std::string_view(text).substr(valueStart);
    v = Trim(v.substr(0, v.find('\0')));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return v;
  }
};

void Classify(Line& line) {
  std::string_view c = TrimLeft(line.Content());
  line.kind = LineKind::kOther;
  if (c.empty() || c.front() == ';') return;
  if (c.front() == '[') {
    size_t close = c.rfind(']');
    if (close != std::string_view::npos) {
      line.kind = LineKind::kSection;
      return;
    }
    // An unterminated header opens no section; it may still read as a key.
  }
  size_t eq = c.find('=');
  if (eq == std::string_view::npos || Trim(c.substr(0, eq)).empty()) return;
  line.kind = LineKind::kKey;
  size_t start = static_cast<size_t>(c.data() - line.text.data()) + eq + 1;
  while (start < line.text.size() && IsBlank(static_cast<unsigned char>(line.text[start]))) ++start;
  line.valueStart = start;
}

std::string_view SectionName(const Line& header) {
  std::string_view c = TrimLeft(header.Content());
  return Trim(c.substr(1, c.rfind(']') - 1));
}

struct Section {
  std::string name;         // as written, trimmed; empty for the lines before the first header
  std::vector<Line> lines;  // lines[0] is the header, except in the leading block
  std::unordered_map<std::string, size_t> keys;  // folded key -> first line with it

  void IndexKeys() {
    keys.clear();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].kind == LineKind::kKey) keys.emplace(Fold(lines[i].Key()), i);
  }
};

// The parsed file: every line kept as read, grouped by section, with indexes
// for look-ups. Serialize() gives back the same bytes until a write changes
// one line or adds one.
struct ProfileModel {
  bool utf8 = false;  // a UTF-8 byte-order mark: the file is UTF-8, not GBK
  Eol style = Eol::kCrLf;
  std::vector<Section> sections;                  // sections[0]: the lines before the first header
  std::unordered_map<std::string, size_t> index;  // folded name -> first section with it

  std::string Encode(std::string_view utf8Text) const {
    return utf8 ? std::string(utf8Text) : Utf8ToGbk(utf8Text);
  }
  std::string Decode(std::string_view bytes) const { return utf8 ? std::string(bytes) : GbkToUtf8(bytes); }
  std::string_view Cut(std::string_view bytes, size_t max) const {
    return utf8 ? CutUtf8(bytes, max) : CutGbk(bytes, max);
  }

  const Line* FindKey(std::string_view section, std::string_view key) const {
    auto s = index.find(Fold(Encode(Trim(section))));
    if (s == index.end()) return nullptr;
    const Section& sec = sections[s->second];
    auto k = sec.keys.find(Fold(Encode(Trim(key))));
    return k == sec.keys.end() ? nullptr : &sec.lines[k->second];
  }

  void Parse(std::string_view bytes) {
    sections.clear();
    index.clear();
    sections.emplace_back();
    utf8 = bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    style = Eol::kNone;
    size_t pos = 0;
    bool first = true;
    while (pos < bytes.size()) {
      size_t nl = bytes.find('\n', pos);
      Line line;
      if (nl == std::string_view::npos) {
        line.text.assign(bytes.substr(pos));
        pos = bytes.size();
      } else {
        size_t end = nl;
        line.eol = Eol::kLf;
        if (end > pos && bytes[end - 1] == '\r') {
          --end;
          line.eol = Eol::kCrLf;
        }
        line.text.assign(bytes.substr(pos, end - pos));
        pos = nl + 1;
        if (style == Eol::kNone) style = line.eol;
      }
      if (first && utf8) line.skip = kUtf8Bom.size();
      first = false;
      Classify(line);
      if (line.kind == LineKind::kSection) {
        Section sec;
        sec.name.assign(SectionName(line));
        sections.push_back(std::move(sec));
        index.emplace(Fold(sections.back().name), sections.size() - 1);
      }
      sections.back().lines.push_back(std::move(line));
    }
    if (style == Eol::kNone) style = Eol::kCrLf;  // as Windows writes new files
    for (Section& sec : sections) sec.IndexKeys();
  }

  std::string Serialize() const {
    std::string out;
    for (const Section& sec : sections)
      for (const Line& line : sec.lines) out.append(line.text).append(EolBytes(line.eol));
    return out;
  }

  // The last line of the file gets a line break before anything follows it.
  void EndLastLine() {
    for (auto s = sections.rbegin(); s != sections.rend(); ++s) {
      if (s->lines.empty()) continue;
      if (s->lines.back().eol == Eol::kNone) s->lines.back().eol = style;
      return;
    }
  }

  Section& FindOrAddSection(const std::string& gbkName) {
    std::string folded = Fold(gbkName);
    if (auto s = index.find(folded); s != index.end()) return sections[s->second];
    EndLastLine();
    Section sec;
    sec.name = gbkName;
    Line header;
    header.text = "[" + gbkName + "]";
    header.eol = style;
    header.kind = LineKind::kSection;
    sec.lines.push_back(std::move(header));
    sections.push_back(std::move(sec));
    index.emplace(std::move(folded), sections.size() - 1);
    return sections.back();
  }

  // `gbkSection` is never empty, so the section has its header line.
  void SetValue(const std::string& gbkSection, const std::string& gbkKey, const std::string& gbkValue) {
    Section& sec = FindOrAddSection(gbkSection);
    std::string folded = Fold(gbkKey);
    if (auto k = sec.keys.find(folded); k != sec.keys.end()) {
      Line& line = sec.lines[k->second];
      line.text.resize(line.valueStart);
      line.text += gbkValue;
      return;
    }
    // A new key follows the last non-blank line of its section, so the blank
    // lines that separate it from the next section stay where they are.
    size_t at = sec.lines.size();
    while (at > 1 && sec.lines[at - 1].IsBlankLine()) --at;
    if (sec.lines[at - 1].eol == Eol::kNone) sec.lines[at - 1].eol = style;  // it was the file's last line
    Line line;
    line.text = gbkKey + "=";
    line.valueStart = line.text.size();
    line.text += gbkValue;
    line.eol = style;
    line.kind = LineKind::kKey;
    sec.lines.insert(sec.lines.begin() + static_cast<long>(at), std::move(line));
    sec.keys.emplace(std::move(folded), at);  // no key line lies after `at`
  }

  bool RemoveKey(std::string_view gbkSection, std::string_view gbkKey) {
    auto s = index.find(Fold(gbkSection));
    if (s == index.end()) return false;
    Section& sec = sections[s->second];
    auto k = sec.keys.find(Fold(gbkKey));
    if (k == sec.keys.end()) return false;
    sec.lines.erase(sec.lines.begin() + static_cast<long>(k->second));
    sec.IndexKeys();
    return true;
  }
};

}  // namespace

struct ProfileFile::Impl {
  ProfileModel model;
};

namespace {

bool HasAny(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) != std::string_view::npos;
}

// Why a write cannot be stored as a line of its own, or null when it can.
const char* RefusalReason(const ProfileWrite& w) {
  static constexpr std::string_view kBreaks("\r\n\0", 3);
  std::string_view section = Trim(w.section), key = Trim(w.key);
  if (section.empty() || HasAny(section, kBreaks) || HasAny(section, "]")) return "bad section name";
  if (key.empty() || HasAny(key, kBreaks) || HasAny(key, "=") || key.front() == '[' || key.front() == ';')
    return "bad key name";
  if (HasAny(w.value, kBreaks)) return "line break or NUL in the value";
  return nullptr;
}

// Reads the whole file. A missing file is an empty one (`exists` false);
// false on any other failure (a FIFO or a directory at the name included).
bool ReadWholeFile(const std::string& path, std::string& bytes, bool& exists, mode_t* mode = nullptr) {
  exists = ReadRegularFile(path, bytes, kMaxFileBytes, mode);
  return exists || errno == ENOENT;
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

bool FolderRefused(int error) { return error == EACCES || error == EPERM; }

enum class Replaced { kDone, kFailed, kFolderRefused };

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path`. kFolderRefused: the folder does not let us create or rename the
// temporary (nothing was changed).
Replaced ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode) {
  RemoveStaleSaveTemporaries(path);  // left by a save that was killed
  std::string temp = SaveTemporaryTemplate(path);
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return FolderRefused(errno) ? Replaced::kFolderRefused : Replaced::kFailed;
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  bool refused = false;
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
    refused = FolderRefused(saved);  // a sticky folder and a file of another owner
  }
  if (!ok) {
    unlink(temp.c_str());
    errno = saved;
    return refused ? Replaced::kFolderRefused : Replaced::kFailed;
  }
  SyncFolderOf(path);  // the rename itself survives a crash
  return Replaced::kDone;
}

bool WriteAllAt(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

// For a file whose folder we may not write: overwrites the file itself. On
// a failed write the old bytes, still in memory, are put back; false then.
// `*restored` says whether that worked (the file is then as it was).
bool WriteInPlace(const std::string& path, std::string_view old, std::string_view bytes, bool* restored) {
  *restored = true;
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const off_t size = static_cast<off_t>(bytes.size());
  bool ok = WriteAllAt(fd, bytes) && ftruncate(fd, size) == 0 && fsync(fd) == 0;
  int saved = errno;
  if (!ok) {
    const off_t oldSize = static_cast<off_t>(old.size());
    *restored = WriteAllAt(fd, old) && ftruncate(fd, oldSize) == 0 && fsync(fd) == 0;
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  errno = saved;
  return ok;
}

// The file that is really replaced: a symbolic link is followed, so a linked
// Config.ini stays a link.
std::string WriteTarget(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    auto real = std::filesystem::weakly_canonical(path, ec);
    if (!ec) return real.string();
  }
  return path;
}

// The writers' lock: "<file>.lock" beside the file. In a folder we may not
// write, an existing lock file is opened for reading (flock needs no more);
// when there is none and none can be made, the file itself is locked, which
// still keeps out every other writer that cannot make one either.
class LockFile {
 public:
  LockFile(const std::string& lockPath, const std::string& filePath) {
    fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kPrivateFileMode);
    if (fd_ < 0 && FolderRefused(errno)) {
      folderRefused_ = true;
      fd_ = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0 && errno == ENOENT) fd_ = open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        int saved = errno;
        close(fd_);
        fd_ = -1;
        errno = saved;
        return;
      }
    }
  }
  ~LockFile() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  bool Held() const { return fd_ >= 0; }
  // The lock file could not be made or opened for writing.
  bool RefusedByFolder() const { return folderRefused_; }

 private:
  int fd_ = -1;
  bool folderRefused_ = false;
};

// Logs a failed write at Error with the status-bar echo (so that it is seen
// whatever Debug is) and returns it.
ProfileWriteResult Failed(ProfileWriteResult::Status status, const char* what, const std::string& path,
                          int error) {
  ProfileWriteResult result{status, std::string(what) + ": " + path};
  if (error != 0) result.message += " (" + RegularFileErrorText(error) + ")";
  MB_ERROR(true, "%s", result.message.c_str());
  return result;
}

constexpr const char* kCannotCreate = "配置文件所在文件夹不可写，无法创建";

// The locked read-modify-write shared by every write function.
template <typename Modify>
ProfileWriteResult UpdateFile(const std::string& path, Modify modify) {
  using Status = ProfileWriteResult::Status;
  std::string target = WriteTarget(path);
  LockFile lock(target + ".lock", target);
  if (!lock.Held()) {
    const int error = errno;
    if (lock.RefusedByFolder() && error == ENOENT)
      return Failed(Status::kWriteFailed, kCannotCreate, target, EACCES);
    return Failed(Status::kLockFailed, "锁定配置文件失败", target + ".lock", error);
  }
  std::string bytes;
  bool exists = false;
  mode_t mode = kPrivateFileMode;  // a new file; an existing one keeps its mode
  if (!ReadWholeFile(target, bytes, exists, &mode))
    return Failed(Status::kReadFailed, "读取配置文件失败", target, errno);
  // A file made read-only stays as it is, as on Windows, though the folder
  // would allow the rename.
  // Root passes access(W_OK) whatever the mode, so the mode bits count too.
  if (exists && access(target.c_str(), W_OK) != 0)
    return Failed(Status::kReadOnly, "配置文件只读", target, errno);
  if (exists && (mode & 0222) == 0) return Failed(Status::kReadOnly, "配置文件只读", target, EACCES);
  bool allStored = true;
  std::string out = modify(std::string_view(bytes), allStored);
  ProfileWriteResult result;
  // Each refused write was logged with its reason; this is the summary.
  if (!allStored) result = Failed(Status::kRefused, "配置项写入被拒绝", target, 0);
  if (exists && out == bytes) return result;
  switch (ReplaceFile(target, out, mode)) {
    case Replaced::kDone:
      return result;
    case Replaced::kFailed:
      return Failed(Status::kWriteFailed, "写配置文件失败", target, errno);
    case Replaced::kFolderRefused:
      break;
  }
  // The folder may not be written but the file may: write the file itself,
  // as the Windows profile functions do.
  if (!exists) return Failed(Status::kWriteFailed, kCannotCreate, target, EACCES);
  bool restored = true;
  if (!WriteInPlace(target, bytes, out, &restored)) {
    const int error = errno;
    return Failed(Status::kWriteFailed,
                  restored ? "写配置文件失败，原内容已恢复" : "写配置文件失败，文件可能已损坏", target,
                  error);
  }
  return result;
}

}  // namespace

ProfileFile::ProfileFile() : impl_(std::make_unique<Impl>()) { impl_->model.Parse({}); }
ProfileFile::~ProfileFile() = default;
ProfileFile::ProfileFile(ProfileFile&&) noexcept = default;
ProfileFile& ProfileFile::operator=(ProfileFile&&) noexcept = default;

ProfileFile ProfileFile::Parse(std::string_view bytes) {
  ProfileFile file;
  file.impl_->model.Parse(bytes);
  return file;
}

ProfileFile ProfileFile::Load(const std::string& path, std::string* failure) {
  std::string bytes;
  bool exists = false;
  if (failure) failure->clear();
  if (!ReadWholeFile(path, bytes, exists)) {
    if (failure) *failure = std::strerror(errno);
    MB_SYSTEM(false, "读取配置文件失败: %s", path.c_str());
  }
  return Parse(bytes);
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key, std::string_view def,
                                   size_t bufferSize) const {
  if (bufferSize == 0) return {};
  if (const Line* line = impl_->model.FindKey(section, key))
    return impl_->model.Decode(impl_->model.Cut(line->Value(), bufferSize - 1));
  // The default goes through the caller's buffer too, without trailing blanks.
  std::string_view d = TrimRight(def);
  if (d.size() < bufferSize) return std::string(d);
  return std::string(CutUtf8(d, bufferSize - 1));
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int def) const {
  const Line* line = impl_->model.FindKey(section, key);
  if (!line) return def;
  std::string_view v = line->Value();
  if (v.empty()) return def;
  size_t i = 0;
  bool negative = false;
  if (v[i] == '+' || v[i] == '-') negative = v[i++] == '-';
  // Accumulated modulo 2^32 like the Windows conversion, so a value written
  // as an unsigned 32-bit number reads back as the same bits.
  uint32_t n = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') n = n * 10u + static_cast<uint32_t>(v[i++] - '0');
  if (negative) n = 0u - n;
  return static_cast<int>(n);
}

bool ProfileFile::HasKey(std::string_view section, std::string_view key) const {
  return impl_->model.FindKey(section, key) != nullptr;
}

std::vector<std::string> ProfileFile::SectionNames() const {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (size_t i = 1; i < impl_->model.sections.size(); ++i) {
    const std::string& name = impl_->model.sections[i].name;
    if (seen.insert(Fold(name)).second) names.push_back(impl_->model.Decode(name));
  }
  return names;
}

std::vector<std::string> ProfileFile::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  auto s = impl_->model.index.find(Fold(impl_->model.Encode(Trim(section))));
  if (s == impl_->model.index.end()) return names;
  const Section& sec = impl_->model.sections[s->second];
  for (size_t i = 0; i < sec.lines.size(); ++i) {
    const Line& line = sec.lines[i];
    if (line.kind != LineKind::kKey) continue;
    auto k = sec.keys.find(Fold(line.Key()));
    if (k != sec.keys.end() && k->second == i) names.push_back(impl_->model.Decode(line.Key()));
  }
  return names;
}

std::string ApplyProfileWrites(std::string_view bytes, const std::vector<ProfileWrite>& writes, bool* ok) {
  ProfileModel model;
  model.Parse(bytes);
  bool allStored = true;
  for (const ProfileWrite& w : writes) {
    if (const char* why = RefusalReason(w)) {
      MB_ERROR(false, "配置项写入被拒绝(%s): [%s] %s", why, w.section.c_str(), w.key.c_str());
      allStored = false;
      continue;
    }
    bool lossy = false;
    std::string value = model.utf8 ? w.value : Utf8ToGbk(w.value, &lossy);
    if (lossy)
      MB_WARNING(false, "配置项含有GBK无法表示的字符，已写为'?': [%s] %s", w.section.c_str(), w.key.c_str());
    model.SetValue(model.Encode(Trim(w.section)), model.Encode(Trim(w.key)), value);
  }
  if (ok) *ok = allStored;
  return model.Serialize();
}

std::string RemoveProfileKey(std::string_view bytes, std::string_view section, std::string_view key) {
  ProfileModel model;
  model.Parse(bytes);
  if (!model.RemoveKey(model.Encode(Trim(section)), model.Encode(Trim(key)))) return std::string(bytes);
  return model.Serialize();
}

ProfileWriteResult UpdateProfileStrings(const std::string& path, const std::vector<ProfileWrite>& writes) {
  return UpdateFile(path,
                    [&](std::string_view bytes, bool& ok) { return ApplyProfileWrites(bytes, writes, &ok); });
}

bool WriteProfileStrings(const std::string& path, const std::vector<ProfileWrite>& writes) {
  return UpdateProfileStrings(path, writes).ok();
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  return WriteProfileStrings(path,
                             {ProfileWrite{std::string(section), std::string(key), std::string(value)}});
}

bool DeleteProfileKey(const std::string& path, std::string_view section, std::string_view key) {
  return UpdateFile(path,
                    [&](std::string_view bytes, bool&) { return RemoveProfileKey(bytes, section, key); })
      .ok();
}

std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view def, size_t bufferSize) {
  return ProfileFile::Load(path).GetString(section, key, def, bufferSize);
}

int ReadProfileInt(const std::string& path, std::string_view section, std::string_view key, int def) {
  return ProfileFile::Load(path).GetInt(section, key, def);
}

}  // namespace corvane
