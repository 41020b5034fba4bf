// The page templates and the page writer shared by the listings, reports and
// outage statistics: a template is a list of lines; in each line only the
// first placeholder found, in the order the caller gives them, is replaced.
// Templates are read and pages written in GBK; in memory both are UTF-8.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvane::histora {

using PageTemplate = std::vector<std::string>;  // UTF-8 lines without line ends
// Placeholder word and its replacement (already escaped where needed).
using Placeholders = std::vector<std::pair<std::string, std::string>>;

// The lines of a GBK template file; an empty template when the file is
// missing or unreadable.
PageTemplate LoadTemplate(const std::string& path);

// The line with its first placeholder (in the order of `values`) replaced.
std::string FillLine(const std::string& line, const Placeholders& values);

// Writes the filled template to `path` in GBK, each line ended by CR LF,
// through a temporary file that replaces `path` only when complete. False,
// with `error` set, when the file cannot be written.
bool WritePage(const PageTemplate& lines, const std::string& path, const Placeholders& values, std::string* error);

// A picture's file name for a host text: characters that are not safe in a
// file name or a page link (anything but letters, digits, '.', '-', '_')
// become '_'; then the suffix ("_AveRtt.bmp").
std::string PictureFileName(const std::string& host, const std::string& suffix);

}  // namespace corvane::histora
