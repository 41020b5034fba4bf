#include "siblings/common/ui/SiblingUi.h"

#include <QMessageBox>

#include "map/view/FileDialogs.h"

namespace corvane::siblings {

void ShowNotice(QWidget* parent, const std::string& text) {
  QMessageBox::information(parent, QStringLiteral("提示"), Q(text));
}

void ShowFailure(QWidget* parent, const std::string& text) {
  QMessageBox::critical(parent, QStringLiteral("错误"), Q(text));
}

bool AskYesNo(QWidget* parent, const std::string& text) {
  return QMessageBox::question(parent, QStringLiteral("提示"), Q(text), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

std::string ChooseExportFile(QWidget* parent, const std::string& suggestedName) {
  return S(ChooseFileToSave(parent, QStringLiteral("导出"), Q(suggestedName),
                            QStringLiteral("Excel 文件 (*.xlsx);;CSV 文件 (*.csv)")));
}

}  // namespace corvane::siblings
