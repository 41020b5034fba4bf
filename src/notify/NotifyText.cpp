/*
 * Cuts tags and address lists out of notification texts and tests single strings, working on bytes
 * and keeping no state between calls.
 */
#include "notify/NotifyText.h"

namespace corvane::kestrel {
namespace {

// Changes bytes in place without altering the length, so an offset found in the lowered copy also
// fits the original text.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string ExtractTag(std::string_view text, std::string_view open, std::string_view close) {
  const std::string lower = AsciiLower(text);
  const size_t start = lower.find(AsciiLower(open));
  if (start == std::string::npos) return {};
  const size_t end = lower.find(AsciiLower(close), start);
  if (end == std::string::npos) return {};
  // For "<MSG>hi</MSG>" start is 0, from is 5 and end is 7, which leaves "hi".
  const size_t from = start + open.size();
  if (end < from) return {};  // the closing tag overlaps the opening one
  return std::string(text.substr(from, end - from));
}

bool IsMailAddress(std::string_view address) {
  return address.size() > 1 && address.find('@', 1) != std::string_view::npos;
}

std::vector<std::string> SplitAddressList(std::string_view list) {
  std::vector<std::string> out;
  size_t from = 0;
  while (true) {
    const size_t comma = list.find(',', from);
    // "a,,b" gives three elements, and an empty list gives one empty element.
    out.emplace_back(
        list.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return out;
}

bool HasLineBreakOrNul(std::string_view text) {
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace corvane::kestrel
