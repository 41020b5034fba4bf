// The icon list ("icon.dat"): one icon name a line, GBK on disk; the node
// dialog offers the first IconNum of them, each drawn from "icon/<name>.ico".
//
// Threads: pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The longest line the reader takes; the rest of a longer line is dropped.
inline constexpr size_t kIconLineMax = 511;

// The names of icon list bytes, in file order, as UTF-8: each line taken up
// to kIconLineMax bytes (and up to a NUL), trimmed at both ends, and kept
// when it is longer than one byte.
std::vector<std::string> ParseIconList(std::string_view bytes);
// The same for a file; a missing or unreadable file gives an empty list.
std::vector<std::string> LoadIconList(const std::string& path);

}  // namespace corvane
