/*
 * Composes the database connection string from the configured keys, and reads or masks attributes
 * of an existing one. ReadDbKeys feeds ComposeConnectionString, which builds either the embedded
 * form or a string based on the DSN and appends the password last. Attribute lookup, path
 * completion and the first masking pass all rest on ForEachAttribute, which reports offsets, so
 * the text around a replaced value is copied unchanged.
 */
#include "records/ConnectionString.h"

#include <algorithm>
#include <cctype>

#include "foundation/DeploySettings.h"
#include "foundation/ProfileFile.h"
#include "foundation/TextUtil.h"

namespace corvane {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Calls `visit(nameBegin, nameEnd, valueBegin, valueEnd)` for every
// "name=value" attribute; a value in braces may hold ';'.
template <typename Visit>
void ForEachAttribute(std::string_view text, Visit visit) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eq = text.find('=', pos);
    size_t semi = text.find(';', pos);
    // A piece without '=' before its ';' is skipped: in "foo;PWD=x" the ';' at 3 comes before the
    // '=' at 7, so the walk resumes at 4. A last piece with neither sign ends it.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      if (semi == std::string_view::npos) return;
      pos = semi + 1;
      continue;
    }
    size_t valueBegin = eq + 1;
    size_t valueEnd;
    size_t first = valueBegin;
    while (first < text.size() && text[first] == ' ') ++first;
    // The braces stay part of the reported value, and an unclosed brace takes the rest of the
    // text. Because the blank skip above stops at ';', a blank value comes out empty, never with
    // its begin past its end.
    if (first < text.size() && text[first] == '{') {
      size_t close = text.find('}', first);
      valueEnd = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      valueEnd = text.find(';', valueBegin);
      if (valueEnd == std::string_view::npos) valueEnd = text.size();
    }
    visit(pos, eq, first, valueEnd);
    pos = valueEnd + 1;
  }
}

// A password attribute hidden inside a malformed text (an unterminated brace
// of another attribute swallows it) is not seen by the attribute walk; for
// log lines every "PWD=" or "PASSWORD=" anywhere is masked up to the next ';'.
std::string MaskLoosePasswords(const std::string& text) {
  // Lower works byte by byte and keeps the length, so offsets found in the lowered copy are valid
  // in `text` too.
  std::string lower = Lower(text);
  std::string out;
  size_t copied = 0;
  size_t pos = 0;
  while (pos < lower.size()) {
    size_t pwd = lower.find("pwd=", pos);
    size_t password = lower.find("password=", pos);
    // npos is the largest size_t, so the minimum is the nearer match and equals npos only when
    // both searches fail.
    size_t hit = std::min(pwd, password);
    if (hit == std::string::npos) break;
    size_t valueBegin = hit + (hit == pwd ? 4 : 9);
    size_t valueEnd = text.find(';', valueBegin);
    if (valueEnd == std::string::npos) valueEnd = text.size();
    // A value already masked is left in place, and its text is copied along with the next stretch.
    if (text.compare(valueBegin, valueEnd - valueBegin, "***") != 0) {
      out.append(text, copied, valueBegin - copied);
      out += "***";
      copied = valueEnd;
    }
    pos = valueEnd;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

bool IsFileDriver(std::string_view connectionString);

// `file` made absolute against `programFolder` (absolute names unchanged).
std::string InFolder(const std::string& file, const std::string& programFolder) {
  if (file.empty() || file.front() == '/') return file;
  std::string folder = programFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + file;
}

// A whole connection string whose driver works on a file (SQLite, Access):
// a relative file in its DBQ or Database attribute lives in the program
// folder, whatever the current directory is. Server databases are left alone.
std::string FilesInFolder(const std::string& text, const std::string& programFolder) {
  // A string with no DRIVER attribute, such as one that names a DSN, also returns here unchanged.
  if (!IsFileDriver(text)) return text;
  std::string out;
  size_t copied = 0;
  ForEachAttribute(text, [&](size_t nameBegin, size_t nameEnd, size_t valueBegin, size_t valueEnd) {
    std::string name = Lower(TrimBlanks(std::string_view(text).substr(nameBegin, nameEnd - nameBegin)));
    if (name != "dbq" && name != "database") return;
    std::string value = text.substr(valueBegin, valueEnd - valueBegin);
    // Braced values are left as written, since a folder put in front would land outside the brace.
    if (value.empty() || value.front() == '/' || value.front() == '{') return;
    // Copies everything since the last replacement, then the new path. With the folder "/opt/app",
    // "DRIVER=SQLite3;Database=a.db" becomes "DRIVER=SQLite3;Database=/opt/app/a.db".
    out.append(text, copied, valueBegin - copied);
    out += InFolder(value, programFolder);
    copied = valueEnd;
  });
  out.append(text, copied, std::string::npos);
  return out;
}

// Searches for substrings because a driver value keeps its braces and may carry more words, as in
// "{Microsoft Access Driver (*.mdb)}".
bool IsFileDriver(std::string_view connectionString) {
  std::string driver = Lower(ConnectionAttribute(connectionString, "DRIVER"));
  return driver.find("sqlite") != std::string::npos || driver.find("access") != std::string::npos ||
         driver.find("mdb") != std::string::npos;
}

}  // namespace

bool IsEmbeddedDsn(std::string_view dsn) {
  std::string lower = Lower(TrimRightBlanks(dsn));
  return lower.empty() || lower == "default";
}

std::string ComposeConnectionString(const DbKeys& keys, const std::string& programFolder,
                                    const std::function<std::string()>& defaultPwd) {
  std::string dbq(TrimBlanks(keys.DBQ));
  std::string text;
  if (IsEmbeddedDsn(keys.DSN)) {
    const std::string file = InFolder(dbq.empty() ? std::string(kEmbeddedDefaultFile) : dbq, programFolder);
    // Busy timeout: Kestrel and Histora share the file with Meshboard.
    text = "DRIVER=" + std::string(kEmbeddedDriver) + ";Database=" + file +
           ";JournalMode=WAL;SyncPragma=NORMAL;Timeout=10000";
  } else {
    text = std::string(TrimRightBlanks(keys.DSN));
    // Appended before FilesInFolder runs, so a relative file from the DBQ key is completed just
    // like one written inside the DSN.
    if (!dbq.empty()) text += ";DBQ=" + dbq;
    text = FilesInFolder(text, programFolder);
  }
  std::string pwd(TrimBlanks(keys.PWD));
  if (!pwd.empty()) {
    // `pwd` is trimmed by now, so " Default " counts as the keyword too; a callback passed in
    // takes precedence over the deployment setting.
    if (Lower(pwd) == "default")
      pwd = defaultPwd ? defaultPwd() : DeploySetting("DbDefaultPwd", kShippedDbDefaultPwd);
    text += ";PWD=" + pwd;
  }
  return text;
}

DbKeys ReadDbKeys(const std::string& programFolder) {
  // An empty folder stays empty, which makes the file name relative to the current directory.
  std::string folder = programFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  ProfileFile profile = ProfileFile::Load(folder + "Config.ini");
  DbKeys keys;
  keys.DSN = profile.GetString("DB", "DSN", "Default");
  keys.DBQ = profile.GetString("DB", "DBQ", "");
  keys.PWD = profile.GetString("DB", "PWD", "");
  return keys;
}

std::string ConnectionStringOfFolder(const std::string& programFolder) {
  return ComposeConnectionString(ReadDbKeys(programFolder), programFolder);
}

// Two passes, and their order matters. The attribute walk masks a braced value whole, so
// "PWD={a;b}" becomes "PWD=***"; the loose pass alone would stop at the ';' and leave "b}"
// readable. The loose pass then catches passwords the walk could not see as attributes.
std::string MaskPassword(std::string_view connectionString) {
  std::string masked;
  size_t copied = 0;
  ForEachAttribute(connectionString,
                   [&](size_t nameBegin, size_t nameEnd, size_t valueBegin, size_t valueEnd) {
                     std::string name = Lower(TrimBlanks(connectionString.substr(nameBegin, nameEnd - nameBegin)));
                     if (name != "pwd" && name != "password") return;
                     masked.append(connectionString.substr(copied, valueBegin - copied));
                     masked += "***";
                     copied = valueEnd;
                   });
  masked.append(connectionString.substr(copied));
  return MaskLoosePasswords(masked);
}

// Each match overwrites the one before, so the last of several equal names wins. A braced value is
// returned with its braces.
std::string ConnectionAttribute(std::string_view connectionString, std::string_view wanted) {
  std::string result;
  std::string lowerWanted = Lower(wanted);
  ForEachAttribute(connectionString,
                   [&](size_t nameBegin, size_t nameEnd, size_t valueBegin, size_t valueEnd) {
                     if (Lower(TrimBlanks(connectionString.substr(nameBegin, nameEnd - nameBegin))) == lowerWanted)
                       result = std::string(connectionString.substr(valueBegin, valueEnd - valueBegin));
                   });
  return result;
}

}  // namespace corvane
