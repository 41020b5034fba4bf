// Profile files ("Config.ini", "deploy.ini"): sections in brackets, one
// key=value per line, GBK on disk, read and written with the semantics of the
// Windows profile functions. Shared by every program of the suite.
//
// Reading takes a snapshot (ProfileFile::Load) that answers any number of
// look-ups without touching the disk again. Writing is a read-modify-write
// of the whole file under an exclusive lock on "<path>.lock", through a
// temporary file in the same folder renamed over the original, so that two
// processes writing different keys at once lose neither, and a crash never
// leaves a half-written file. When the folder does not let us create the
// temporary (or rename it) but the file itself is writable, the file is
// overwritten in place, as the Windows profile functions do; a failed
// overwrite puts the old bytes back. Only that fallback can leave a torn
// file, on a crash in the middle of the overwrite.
//
// Every failed write is logged at Error with the status-bar echo, so the
// user sees it whatever [Log] Debug is, and is returned to the caller.
//
// Threads: a ProfileFile snapshot is immutable after Load and may be read
// from any thread. The write functions may be called from any thread and
// process; they serialise through the lock file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class ProfileFile {
 public:
  // The file as it is now; a missing or unreadable file is an empty profile.
  // `failure`, when given, receives why a file that exists could not be read
  // (empty when it was read or is missing).
  static ProfileFile Load(const std::string& path, std::string* failure = nullptr);
  // Parses GBK file bytes (exposed for tests and the fuzz target).
  static ProfileFile Parse(std::string_view bytes);

  ProfileFile();
  ~ProfileFile();
  ProfileFile(ProfileFile&&) noexcept;
  ProfileFile& operator=(ProfileFile&&) noexcept;

  // Section and key matched without regard to ASCII case (the first section
  // and key of a name count); the value trimmed of blanks, a pair of
  // enclosing quotes removed, and converted to UTF-8 (a file that starts
  // with a UTF-8 byte-order mark is read and written as UTF-8).
  // `bufferSize` mirrors the caller's buffer: at most bufferSize-1 bytes of
  // the stored GBK value are taken (cut on a character boundary). Missing
  // section or key gives `def` (also cut, trailing blanks removed).
  std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                        size_t bufferSize = 1024) const;
  // Leading decimal digits with an optional sign (modulo 2^32, as Windows
  // reads them); a missing key or an empty value gives `def`; a value
  // without leading digits gives 0.
  int GetInt(std::string_view section, std::string_view key, int def) const;
  bool HasKey(std::string_view section, std::string_view key) const;

  std::vector<std::string> SectionNames() const;                      // UTF-8, file order
  std::vector<std::string> KeyNames(std::string_view section) const;  // UTF-8, file order

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct ProfileWrite {
  std::string section;  // UTF-8
  std::string key;      // UTF-8
  std::string value;    // UTF-8; written as GBK
};

// The outcome of a write to a profile file; `message` (UTF-8) is the text
// that was logged.
struct ProfileWriteResult {
  enum class Status {
    kOk,
    kRefused,      // a write could not be one line; the others were stored
    kLockFailed,   // the lock could not be taken (e.g. the folder is missing)
    kReadFailed,   // the file could not be read whole; it is unchanged
    kReadOnly,     // the file is not writable; it is unchanged
    kWriteFailed,  // the new content could not be written; the file is unchanged
                   // unless the message says the old bytes could not be put back
  };
  Status status = Status::kOk;
  std::string message;
  bool ok() const { return status == Status::kOk; }
};

// Applies the writes in order in one locked read-modify-write: a key that
// exists is replaced in place; a missing key is added at the end of its
// section; a missing section is appended; every other line, comment and the
// order stay. Creates the file when missing; new lines take the file's line
// breaks (CRLF in a new file). A write that cannot be one line (a line break
// or NUL anywhere, an empty key or section, '=' or a leading '[' or ';' in
// the key, ']' in the section) is refused and logged, the others still apply,
// and the result is kRefused. Any other failure leaves the original
// unchanged (but see the in-place fallback above).
ProfileWriteResult UpdateProfileStrings(const std::string& path, const std::vector<ProfileWrite>& writes);
// UpdateProfileStrings(...).ok().
bool WriteProfileStrings(const std::string& path, const std::vector<ProfileWrite>& writes);
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);
// Removes a key (no-op when missing). False when the file could not be written.
bool DeleteProfileKey(const std::string& path, std::string_view section, std::string_view key);

// The in-memory step of the writes above: `bytes` with the writes applied
// (`ok` false when one was refused). Bytes the writes do not touch come back
// unchanged, whatever they are.
std::string ApplyProfileWrites(std::string_view bytes, const std::vector<ProfileWrite>& writes,
                               bool* ok = nullptr);
std::string RemoveProfileKey(std::string_view bytes, std::string_view section, std::string_view key);

// One-shot reads (load, look up, discard) for callers that read a key or two.
std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view def, size_t bufferSize = 1024);
int ReadProfileInt(const std::string& path, std::string_view section, std::string_view key, int def);

}  // namespace corvane
