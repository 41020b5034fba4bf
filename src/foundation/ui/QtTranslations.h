// Qt's own texts (file dialogs, message-box buttons) in the dialog locale:
// each program's main() calls this once after creating its QApplication.
// The translator belongs to the application object.
#pragma once

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

#include "foundation/SystemLocale.h"

namespace corvane {

// False when Qt has no translation for that locale (English stays).
inline bool LoadQtTranslations(const std::string& locale = DialogLocaleOfEnvironment()) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  // load() also tries the shorter names ("qtbase_de" for "qtbase_de_DE").
  if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(locale),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace corvane
