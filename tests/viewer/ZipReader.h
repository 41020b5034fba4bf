// Reads one member of a zip file (stored or deflated), for checking the
// spreadsheets the viewer writes.
#pragma once

#include <optional>
#include <string>

namespace corvane::histora::test {

std::optional<std::string> ReadZipMember(const std::string& zipPath, const std::string& member);

}  // namespace corvane::histora::test
