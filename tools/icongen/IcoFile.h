// Writing Windows icon files: one file, several images (one per size), each
// stored as a 32-bit BGRA device-independent bitmap with its AND mask, the
// form every icon reader takes.
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace corvane::icongen {

// The icon file bytes of `images` (square, at most 256 pixels a side).
std::string IcoBytes(const std::vector<QImage>& images);

// Writes IcoBytes to `path` through a temporary file; false on any failure.
bool WriteIcoFile(const std::string& path, const std::vector<QImage>& images);

}  // namespace corvane::icongen
