// Escaping of values that go into the generated pages: whatever came from
// the database or the command line shows as text, never as markup.
#pragma once

#include <string>
#include <string_view>

namespace corvane::histora {

// & < > " ' as entities; everything else unchanged (UTF-8 stays UTF-8).
std::string HtmlEscape(std::string_view text);

}  // namespace corvane::histora
