/*
 * Turns a PageMessage into a modal Qt message box; its kind picks the icon, the title and what the
 * result means.
 */
#include "records/ui/PageMessages.h"

#include <QMessageBox>

namespace corvane {

bool ShowPageMessage(QWidget* parent, const PageMessage& message) {
  const QString text = QString::fromStdString(message.text);
  switch (message.kind) {
    case MessageKind::kQuestion:
      // Escape or closing the box counts as No, so a caller goes on only after an explicit Yes.
      return QMessageBox::question(parent, QStringLiteral("提示"), text,
                                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    case MessageKind::kError:
      QMessageBox::critical(parent, QStringLiteral("错误"), text);
      return true;
    case MessageKind::kInfo:
      QMessageBox::information(parent, QStringLiteral("提示"), text);
      return true;
  }
  return true;
}

}  // namespace corvane
