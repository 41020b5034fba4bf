// The map-file test applied to files handed over by a second instance and to
// dropped files, and the quote stripping of a handed-over path.
#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

enum class MapFileVerdict { kPass, kFailSilently, kFailWithMessage };

// Shorter than 4 characters: fails silently; ending in ".mbd" (any case):
// passes; anything else fails with MapFileRefusal(name).
MapFileVerdict TestMapFile(const QString& name);
// "不能打开该类型文件: " and the lower-cased path.
QString MapFileRefusal(const QString& name);
// One leading and one trailing double quote removed when present.
QString StripQuotes(QString text);

// Dropped files: the files to open, or empty when one fails (then `refusal`
// holds the message to show, or stays empty for a silent failure). A folder
// or a missing file is refused like a file of the wrong type.
QStringList FilesToOpen(const QStringList& dropped, QString* refusal);

}  // namespace corvane
