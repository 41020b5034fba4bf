// Our own BMP writers: the 24-bit picture of SaveBmpToFile and the 16-bit
// picture of "另存为图片". Both write bottom-up rows, a 14-byte file header
// and a 40-byte info header (no compression, every other field 0), through
// a temporary file that replaces the target only when complete.
//
// Threads: pure functions on the caller's images; any thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <string>

namespace corvane {

inline constexpr int kBmpHeaderSize = 54;
// The longest side a written picture may have (keeps sizes and memory sane).
inline constexpr int kMaxBmpSide = 32760;

// `v` rounded up to a multiple of 4 (sides of a written picture).
inline int RoundUpTo4(int v) { return (v + 3) / 4 * 4; }

// The 54 header bytes for a `width` x `height` picture of `bitsPerPixel`
// whose pixel bytes number `pixelBytes`.
QByteArray BmpHeader(int width, int height, int bitsPerPixel, quint32 pixelBytes);

// The whole file of `image` as 24 bits per pixel (rows padded to 4 bytes).
QByteArray EncodeBmp24(const QImage& image);
// The whole file of `image` as 16 bits per pixel, 5-5-5 (rows padded to 4
// bytes); `image` is converted to RGB555 when it is not already.
QByteArray EncodeBmp16(const QImage& image);

// SaveBmpToFile: the picture stretched to (width, height) when both are
// non-zero, else at its own size, each side rounded up to a multiple of 4,
// written as a 24-bit BMP. False for a missing picture or path (logged) or
// when the file cannot be written.
bool SaveBmpToFile(const QImage* bitmap, const std::string& path, int width, int height);

// Writes `bytes` to `path` atomically; false when any step fails.
bool WriteFileAtomically(const std::string& path, const QByteArray& bytes);

}  // namespace corvane
