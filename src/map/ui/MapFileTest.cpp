/*
 * Judges whether a path may be opened as a map, by its name and, for dropped files, also by what
 * is on disk. FilesToOpen puts each name through TestMapFile and words the refusal with
 * MapFileRefusal.
 */
#include "map/ui/MapFileTest.h"

#include <QFileInfo>

namespace corvane {

MapFileVerdict TestMapFile(const QString& name) {
  if (name.size() < 4) return MapFileVerdict::kFailSilently;
  if (name.right(4).toLower() == QLatin1String(".mbd")) return MapFileVerdict::kPass;
  return MapFileVerdict::kFailWithMessage;
}

QString MapFileRefusal(const QString& name) {
  return QStringLiteral("不能打开该类型文件: ") + name.toLower();
}

QString StripQuotes(QString text) {
  if (text.startsWith(QLatin1Char('"'))) text.remove(0, 1);
  if (text.endsWith(QLatin1Char('"'))) text.chop(1);
  return text;
}

// All or nothing: the first failing name drops the whole list, so "a.mbd", "b.txt" opens neither.
QStringList FilesToOpen(const QStringList& dropped, QString* refusal) {
  for (const QString& name : dropped) {
    MapFileVerdict verdict = TestMapFile(name);
    if (verdict == MapFileVerdict::kPass && !QFileInfo(name).isFile()) {
      verdict = MapFileVerdict::kFailWithMessage;  // a folder named x.mbd, or gone
    }
    if (verdict != MapFileVerdict::kPass) {
      if (refusal != nullptr && verdict == MapFileVerdict::kFailWithMessage) *refusal = MapFileRefusal(name);
      return {};
    }
  }
  return dropped;
}

}  // namespace corvane
