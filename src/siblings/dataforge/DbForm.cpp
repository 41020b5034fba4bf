/*
 * Translates between the stored DSN, DBQ and PWD keys and the form the window edits, and writes
 * the keys to Config.ini. FormFromKeys tries the kinds in order, embedded, PostgreSQL, bare data
 * source, and keeps whatever matches none of them as a whole string. KeysFromForm goes the other
 * way: it checks the fields of the chosen kind and composes the keys from them. SaveDbKeys does no
 * checking of its own, so its keys should come from KeysFromForm. The functions share no state.
 */
#include "siblings/dataforge/DbForm.h"

#include <strings.h>

#include <cctype>
#include <charconv>
#include <vector>

#include "foundation/ProfileFile.h"
#include "foundation/TextUtil.h"

namespace corvane::dataforge {
namespace {

// `needle` (lower case) in `haystack`, without regard to ASCII case.
bool HasText(std::string haystack, const char* needle) {
  for (char& c : haystack) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return haystack.find(needle) != std::string::npos;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

// The attribute names of a connection string, in lower case; a value in
// braces may hold ';'.
std::vector<std::string> AttributeNames(const std::string& text) {
  // "DRIVER={a;b};Port=1" gives "driver" and "port". Text after the last ';' that has no '=' adds
  // no name.
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size()) {
    const size_t eq = text.find('=', at);
    if (eq == std::string::npos) break;
    std::string name(TrimBlanks(std::string_view(text).substr(at, eq - at)));
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    names.push_back(name);
    size_t end = eq + 1;
    // Skip to the closing brace first, so that a ';' inside the braces does not end the value. A
    // brace that is never closed ends the scan with the names found so far.
    if (end < text.size() && text[end] == '{') end = text.find('}', end);
    end = end == std::string::npos ? std::string::npos : text.find(';', end);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return names;
}

// Only the attributes the form shows: anything more is kept as a whole
// string, so that saving from the window never drops a setting.
bool OnlyFormAttributes(const std::string& dsn) {
  // A PWD inside the string counts as an extra attribute too, since the form takes the password
  // from its own key.
  for (const std::string& name : AttributeNames(dsn))
    if (name != "driver" && name != "server" && name != "port" && name != "database" && name != "uid") return false;
  return true;
}

bool SafeName(const std::string& value, const char* label, std::string* error) {
  if (value.empty()) {
    *error = std::string("请输入") + label;
    return false;
  }
  if (value.find_first_of(";{}=\r\n") != std::string::npos || TrimBlanks(value) != value) {
    *error = std::string(label) + "不能含有 ; { } = 或首尾空格: " + value;
    return false;
  }
  return true;
}

bool SafePassword(const std::string& value, std::string* error) {
  // Unlike SafeName, an '=' and an empty password are accepted here.
  if (value.find_first_of(";{}\r\n") != std::string::npos || TrimBlanks(value) != value) {
    *error = "密码不能含有 ; { } 或首尾空格";
    return false;
  }
  return true;
}

}  // namespace

DbForm FormFromKeys(const DbKeys& keys) {
  DbForm form;
  if (IsEmbeddedDsn(keys.DSN)) {
    form.kind = DbKind::kEmbedded;
    const std::string file(TrimBlanks(keys.DBQ));
    // A blank DBQ leaves the form's default file name in place.
    if (!file.empty()) form.file = file;
    return form;
  }
  const std::string dsn(TrimBlanks(keys.DSN));
  const std::string driver = ConnectionAttribute(dsn, "DRIVER");
  // Both conditions must hold: a PostgreSQL string with one attribute more falls through to kOther
  // below and is kept unchanged.
  if (HasText(driver, "postgres") && OnlyFormAttributes(dsn)) {
    form.kind = DbKind::kPostgres;
    form.server = ConnectionAttribute(dsn, "Server");
    int port = 0;
    const std::string portText = ConnectionAttribute(dsn, "Port");
    auto [ptr, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The whole text must be a number: "5433" is taken, while "", "5433x" or a value too large for
    // int give 5432. The range is left to KeysFromForm.
    form.port = ec == std::errc() && ptr == portText.data() + portText.size() ? port : 5432;
    form.database = ConnectionAttribute(dsn, "Database");
    form.user = ConnectionAttribute(dsn, "UID");
    form.password = std::string(TrimBlanks(keys.PWD));
    return form;
  }
  // Only a lone "DSN=name" fits the data source page; with a ';' there are further attributes,
  // which that page could not show.
  if (StartsWithNoCase(dsn, "DSN=") && dsn.find(';') == std::string::npos) {
    form.kind = DbKind::kOdbcDsn;
    // Drops the four characters of "DSN=", so "DSN=plant" gives "plant".
    form.dsnName = dsn.substr(4);
    form.password = std::string(TrimBlanks(keys.PWD));
    return form;
  }
  form.kind = DbKind::kOther;
  form.other = dsn;
  form.password = std::string(TrimBlanks(keys.PWD));
  return form;
}

bool KeysFromForm(const DbForm& form, DbKeys* keys, std::string* error) {
  // Composed in a local and copied out at the end, so the caller's keys stay untouched when a
  // check fails.
  DbKeys out;
  switch (form.kind) {
    case DbKind::kEmbedded:
      if (!SafeName(form.file, "数据库文件", error)) return false;
      out.DSN = "Default";
      out.DBQ = form.file;
      break;
    case DbKind::kPostgres:
      if (!SafeName(form.server, "服务器", error) || !SafeName(form.database, "数据库名", error) ||
          !SafeName(form.user, "用户名", error) || !SafePassword(form.password, error))
        return false;
      if (form.port < 1 || form.port > 65535) {
        *error = "端口应为 1 到 65535";
        return false;
      }
      // The password stays out of this string and travels in PWD. The values stand unquoted here,
      // which is why SafeName refuses ';', braces and '='.
      out.DSN = std::string("DRIVER={") + kPostgresDriver + "};Server=" + form.server +
                ";Port=" + std::to_string(form.port) + ";Database=" + form.database + ";UID=" + form.user;
      out.PWD = form.password;
      break;
    case DbKind::kOdbcDsn:
      if (!SafeName(form.dsnName, "数据源名称", error) || !SafePassword(form.password, error)) return false;
      out.DSN = "DSN=" + form.dsnName;
      out.PWD = form.password;
      break;
    case DbKind::kOther:
      // Separators and braces belong to a whole connection string, so only blank text and line
      // breaks are refused.
      if (TrimBlanks(form.other).empty() || form.other.find_first_of("\r\n") != std::string::npos) {
        *error = "请输入连接字符串";
        return false;
      }
      if (!SafePassword(form.password, error)) return false;
      out.DSN = form.other;
      out.PWD = form.password;
      break;
  }
  *keys = out;
  return true;
}

std::string ShownConnectionString(const DbKeys& keys, const std::string& programFolder) {
  return MaskPassword(ComposeConnectionString(keys, programFolder));
}

bool SaveDbKeys(const std::string& programFolder, const DbKeys& keys, std::string* error) {
  // All three keys are written whatever the kind; for a kind other than embedded, KeysFromForm
  // leaves DBQ empty.
  ProfileWriteResult result = UpdateProfileStrings(
      programFolder + "Config.ini", {{"DB", "DSN", keys.DSN}, {"DB", "DBQ", keys.DBQ}, {"DB", "PWD", keys.PWD}});
  if (!result.ok()) {
    *error = "保存设置失败: " + result.message;
    return false;
  }
  return true;
}

}  // namespace corvane::dataforge
