// Loading pictures from files: the background loader (".jpg" and ".bmp" by
// the extension in lower case), the picture converter used for custom node
// pictures, and the node pictures at IconX x IconY.
//
// Memory stays bounded: a decode that would need more than
// kMaxPictureBytes is refused, except that a picture given a clip (the
// background: the part inside the map area) is decoded only inside it
// where the format allows that (JPEG).
//
// Threads: UI thread (they log with the status-bar echo).
#pragma once

#include <QImage>
#include <QSize>
#include <string>

namespace corvane {

inline constexpr qint64 kMaxPictureBytes = 256LL * 1024 * 1024;

// Loads `path` at its own size into *bitmap (replacing what it held) and
// reports the size. A non-empty `clip` limits a picture larger than the
// memory bound to its top-left `clip` part. Logs every failure.
bool LoadPicture(const std::string& path, QImage* bitmap, int& width, int& height, QSize clip = QSize());

// Writes a BMP file at `target` from a JPEG or BMP `source`: a JPEG, or a
// BMP with both sides given, is written with SaveBmpToFile; a BMP without
// sides is copied as it is (overwriting the target).
bool ConvertPicture(const std::string& source, const std::string& target, int width, int height);

// A node picture: a ".bmp" (kind bitmap) or ".ico" (kind icon) file,
// stretched to `size`; null when the file is missing or not that format.
// An icon file with several images gives the one closest to `size`.
QImage LoadNodePicture(const std::string& path, bool isIcon, QSize size);

// The lower-case extension of `path` with its dot (".jpg"), or "".
std::string LowerExtension(const std::string& path);

}  // namespace corvane
