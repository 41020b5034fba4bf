// The one text codec of the suite: GBK (code page 936) on disk and in stored
// records, UTF-8 in memory, UTF-16 towards ODBC. Every function is pure and
// safe to call from any thread (each thread keeps its own iconv state).
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// GBK bytes to UTF-8. A byte sequence that is not GBK becomes U+FFFD, so the
// result is always valid UTF-8 and no input byte is silently dropped.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 to GBK. A character GBK cannot represent (or invalid UTF-8) becomes
// '?'; when `lossy` is given it is set to whether that happened.
std::string Utf8ToGbk(std::string_view utf8, bool* lossy = nullptr);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// The longest prefix of `gbk` that is at most `maxBytes` long and does not
// end inside a double-byte character (the stored text fields are cut so).
std::string_view CutGbk(std::string_view gbk, size_t maxBytes);

// The longest prefix of `utf8` of at most `maxBytes` bytes that does not end
// inside a UTF-8 sequence.
std::string_view CutUtf8(std::string_view utf8, size_t maxBytes);

// Convenience for fixed GBK char arrays in records: text up to the first NUL
// (or the whole array), as UTF-8.
std::string GbkFieldToUtf8(const char* field, size_t size);
// Writes UTF-8 text into a fixed GBK field of `size` bytes: converted, cut on
// a character boundary to size-1 bytes, NUL-terminated and zero-filled.
void Utf8ToGbkField(std::string_view utf8, char* field, size_t size);

}  // namespace corvane
