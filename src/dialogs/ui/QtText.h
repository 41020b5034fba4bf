// Small conversions the dialogs share: UTF-8 <-> QString, and a filter of
// the form "Name(*.x)|*.x|...|" as a Qt file-dialog filter.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace corvane {

inline QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
inline std::string U(const QString& text) { return text.toStdString(); }

inline QString QtFilter(const char* pipeFilter) {
  const QStringList parts = QString::fromUtf8(pipeFilter).split('|', Qt::SkipEmptyParts);
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) filters << parts[i].section('(', 0, 0) + " (" + parts[i + 1] + ")";
  return filters.join(";;");
}

}  // namespace corvane
