/*
 * Wraps Qt's message boxes and save dialog for callers that hold UTF-8 std::string text; each call
 * blocks until the user answers.
 */
#include "siblings/common/ui/SiblingUi.h"

#include <QAbstractButton>
#include <QMessageBox>

#include "map/ui/view/FileDialogs.h"

namespace corvane::siblings {

void ShowNotice(QWidget* parent, const std::string& text) {
  QMessageBox::information(parent, QStringLiteral("提示"), Q(text));
}

void ShowFailure(QWidget* parent, const std::string& text) {
  QMessageBox::critical(parent, QStringLiteral("错误"), Q(text));
}

// Built by hand instead of with QMessageBox::question so that the buttons can carry Chinese
// labels. No is the default, so a stray Enter does not confirm, and Escape also counts as No.
bool AskYesNo(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), Q(text), QMessageBox::Yes | QMessageBox::No, parent);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
  box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::string ChooseExportFile(QWidget* parent, const std::string& suggestedName) {
  return S(ChooseFileToSave(parent, QStringLiteral("导出"), Q(suggestedName),
                            QStringLiteral("Excel 文件 (*.xlsx);;CSV 文件 (*.csv)")));
}

}  // namespace corvane::siblings
