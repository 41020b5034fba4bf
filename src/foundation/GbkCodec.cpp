#include "foundation/GbkCodec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace corvane {
namespace {

// One conversion descriptor per direction and thread: iconv_t keeps shift
// state and is not safe to share between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`; on an invalid or unconvertible input sequence skips
  // `step(src)` input bytes and calls `onBad(out)` to append a replacement.
  // Returns false only when the descriptor could not be opened.
  template <typename Step, typename OnBad>
  bool Run(const char* in, size_t inLen, std::string& out, Step step, OnBad onBad) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buf[4096];
    char* src = const_cast<char*>(in);
    size_t left = inLen;
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r == static_cast<size_t>(-1)) {
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (truncated sequence at the end): replace and skip.
        size_t want = step(src);
        size_t skip = want < left ? want : left;
        src += skip;
        left -= skip;
        onBad(out);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    char* dst = buf;
    size_t room = sizeof buf;
    iconv(cd_, nullptr, nullptr, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    return true;
  }

 private:
  iconv_t cd_;
};

enum class Direction { kGbkToUtf8, kUtf8ToGbk, kUtf8ToUtf16, kUtf16ToUtf8 };

Converter* MakeConverter(Direction d) {
  switch (d) {
    case Direction::kGbkToUtf8: return new Converter("UTF-8", "GBK");
    case Direction::kUtf8ToGbk: return new Converter("GBK", "UTF-8");
    case Direction::kUtf8ToUtf16: return new Converter("UTF-16LE", "UTF-8");
    case Direction::kUtf16ToUtf8: return new Converter("UTF-8", "UTF-16LE");
  }
  return nullptr;
}

// A thread's cached descriptors, made on first use.
template <typename Body>
void WithConverter(Direction d, Body body) {
  thread_local std::unique_ptr<Converter> converters[4];
  std::unique_ptr<Converter>& slot = converters[static_cast<int>(d)];
  if (!slot) slot.reset(MakeConverter(d));
  body(*slot);
}

constexpr auto kOneByte = [](const char*) { return size_t{1}; };

bool IsAscii(std::string_view s) {
  for (unsigned char ch : s)
    if (ch >= 0x80) return false;
  return true;
}

// Length of the UTF-8 sequence that starts with `lead`, 1 for a stray byte.
size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  std::string out;
  out.reserve(gbk.size() * 3 / 2);
  WithConverter(Direction::kGbkToUtf8, [&](Converter& cd) {
    cd.Run(gbk.data(), gbk.size(), out, kOneByte, [](std::string& o) { o += "\xEF\xBF\xBD"; });
  });
  return out;
}

std::string Utf8ToGbk(std::string_view utf8, bool* lossy) {
  bool bad = false;
  std::string out;
  if (IsAscii(utf8)) {
    out.assign(utf8);
  } else {
    out.reserve(utf8.size());
    // One unconvertible character (a whole UTF-8 sequence) gives one '?'.
    WithConverter(Direction::kUtf8ToGbk, [&](Converter& cd) {
      cd.Run(
          utf8.data(), utf8.size(), out,
          [](const char* src) { return Utf8SequenceLength(static_cast<unsigned char>(*src)); },
          [&](std::string& o) {
            o += '?';
            bad = true;
          });
    });
  }
  if (lossy) *lossy = bad;
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::string bytes;
  WithConverter(Direction::kUtf8ToUtf16, [&](Converter& cd) {
    cd.Run(utf8.data(), utf8.size(), bytes, kOneByte, [](std::string& o) { o.append("\xFD\xFF", 2); });
  });
  std::u16string out(bytes.size() / 2, u'\0');
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  WithConverter(Direction::kUtf16ToUtf8, [&](Converter& cd) {
    cd.Run(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2, out,
           [](const char*) { return size_t{2}; }, [](std::string& o) { o += "\xEF\xBF\xBD"; });
  });
  return out;
}

std::string_view CutGbk(std::string_view gbk, size_t maxBytes) {
  if (gbk.size() <= maxBytes) return gbk;
  // Walk from the start: a lead byte 0x81..0xFE opens a two-byte character.
  size_t i = 0;
  while (i < maxBytes) {
    unsigned char ch = static_cast<unsigned char>(gbk[i]);
    size_t len = (ch >= 0x81 && ch <= 0xFE) ? 2 : 1;
    if (i + len > maxBytes) break;
    i += len;
  }
  return gbk.substr(0, i);
}

std::string_view CutUtf8(std::string_view utf8, size_t maxBytes) {
  if (utf8.size() <= maxBytes) return utf8;
  size_t i = maxBytes;
  // Step back over continuation bytes to the start of the cut character.
  while (i > 0 && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) --i;
  return utf8.substr(0, i);
}

std::string GbkFieldToUtf8(const char* field, size_t size) {
  return GbkToUtf8(std::string_view(field, strnlen(field, size)));
}

void Utf8ToGbkField(std::string_view utf8, char* field, size_t size) {
  if (size == 0) return;
  std::string gbk = Utf8ToGbk(utf8);
  std::string_view cut = CutGbk(gbk, size - 1);
  std::memset(field, 0, size);
  std::memcpy(field, cut.data(), cut.size());
}

}  // namespace corvane
