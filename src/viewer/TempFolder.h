// The "~Temp" folder below the program folder that holds the generated
// pages and pictures until the next start.
#pragma once

#include <string>

namespace corvane::histora {

// Removes what lies inside `folder` (links are removed, never followed) and
// makes sure it exists as a real folder again; a link or file in its place
// is replaced. False with `error` when it cannot be made.
bool RecreateTempFolder(const std::string& folder, std::string* error);

}  // namespace corvane::histora
