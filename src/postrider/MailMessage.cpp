/*
 * Builds a complete mail as one string from header fields, body text and an ID that the caller
 * supplies. ComposeMail joins them: sender name and subject pass through EncodeHeaderText, while
 * addresses and the ID go in exactly as given, so callers must keep line breaks out of those.
 * Base64 serves both the headers and the body, and no state is kept between calls.
 */
#include "postrider/MailMessage.h"

#include <unistd.h>

#include <random>

namespace corvane::postrider {
namespace {

// Literal "=?" also forces encoding, because a mail reader would take it for the start of an
// encoded word.
bool IsPlainHeaderText(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c >= 0x7f) return false;
  }
  return s.find("=?") == std::string_view::npos;
}

// Length of the UTF-8 sequence that starts with `lead`.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xe) return 3;
  if ((lead >> 3) == 0x1e) return 4;
  // A stray continuation byte counts as one, so the scan in EncodeHeaderText still moves forward
  // on malformed text.
  return 1;
}

}  // namespace

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v =
        (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += kDigits[v >> 6 & 63];
    out += kDigits[v & 63];
  }
  // One or two bytes remain here: "M" becomes "TQ==" and "Ma" becomes "TWE=".
  if (i < bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string EncodeHeaderText(std::string_view utf8) {
  if (IsPlainHeaderText(utf8)) return std::string(utf8);
  // 45 bytes give 60 base64 digits: "=?UTF-8?B?" + 60 + "?=" stays below 75.
  constexpr size_t kChunk = 45;
  std::string out;
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t end = pos;
    while (end < utf8.size()) {
      size_t len = SequenceLength(static_cast<unsigned char>(utf8[end]));
      // A character that would pass the limit starts the next word: after 44 bytes, a three-byte
      // one no longer fits.
      if (end + len - pos > kChunk) break;
      end += len;
    }
    if (end == pos) end = std::min(utf8.size(), pos + SequenceLength(static_cast<unsigned char>(utf8[pos])));
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(utf8.substr(pos, end - pos)) + "?=";
    pos = end;
  }
  return out;
}

std::string ComposeMail(const MailHeader& h, std::string_view body, std::time_t when,
                        const std::string& messageId) {
  char date[64];
  std::tm tm{};
  localtime_r(&when, &tm);
  // %a and %b follow the C locale; a setlocale call earlier in the process could put non-English
  // day names into the header.
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S %z", &tm);
  std::string crlfBody;
  for (size_t i = 0; i < body.size(); ++i) {
    // Only a bare LF gains a CR, so "a\nb" becomes "a\r\nb" and an existing CRLF is not doubled.
    if (body[i] == '\n' && (i == 0 || body[i - 1] != '\r')) crlfBody += '\r';
    crlfBody += body[i];
  }
  std::string encoded = Base64(crlfBody), wrapped;
  for (size_t i = 0; i < encoded.size(); i += 76) wrapped += encoded.substr(i, 76) + "\r\n";

  std::string m;
  m += "Date: " + std::string(date) + "\r\n";
  m += "From: " + (h.senderName.empty() ? std::string() : EncodeHeaderText(h.senderName) + " ") + "<" +
       h.senderAddress + ">\r\n";
  m += "To: <" + h.to + ">\r\n";
  m += "Subject: " + EncodeHeaderText(h.subject) + "\r\n";
  m += "Message-ID: " + messageId + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n";
  m += "\r\n";
  m += wrapped;
  return m;
}

std::string NewMessageId(std::string_view domain) {
  std::random_device device;
  const unsigned long long r = (static_cast<unsigned long long>(device()) << 32) | device();
  char id[128];
  // A string_view need not end in NUL, hence the explicit length for the domain.
  std::snprintf(id, sizeof id, "<%lld.%d.%016llx@%.*s>", static_cast<long long>(std::time(nullptr)),
                static_cast<int>(getpid()), r, static_cast<int>(domain.size()), domain.data());
  return id;
}

}  // namespace corvane::postrider
