// The parts of a notification text: "<addr>", "<msg>" and "<title>" tags,
// matched without regard to case; and the address kinds. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::kestrel {

// The unchanged text between the first `open` tag and the first `close`
// tag after it (tags compared in ASCII lower case); empty when either is
// missing.
std::string ExtractTag(std::string_view text, std::string_view open, std::string_view close);

// An "@" after the first character makes an address a mail address.
bool IsMailAddress(std::string_view address);

// The comma-separated elements, empty ones between two commas included.
std::vector<std::string> SplitAddressList(std::string_view list);

// True when `text` holds CR, LF or NUL (it would break a mail header line).
bool HasLineBreakOrNul(std::string_view text);

}  // namespace corvane::kestrel
