// The log folder's chooser ("浏览目录"): an edit box where a path can be
// typed or picked with "浏览...", and the confirm button "保存目录", enabled
// while the box is not empty. Confirming checks the path (OptionsRules.h):
// an invalid path or a folder that cannot be created keeps the chooser
// open with its message; a missing folder is created after a Yes.
// UI thread only.
#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace corvane {

class CFolderChooser : public QDialog {
  Q_OBJECT
 public:
  CFolderChooser(const QString& start, QWidget* parent = nullptr);
  QString Path() const;
  QLineEdit* Edit() const { return edit_; }

 public slots:
  void accept() override;

 private:
  QLineEdit* edit_;
  QPushButton* confirm_;
};

// Runs the chooser on `start`; the chosen folder, or empty when cancelled.
using FolderChooserRunner = std::function<QString(QWidget* parent, const QString& start)>;
QString ChooseFolder(QWidget* parent, const QString& start);
void SetFolderChooser(FolderChooserRunner runner);  // tests; empty: the dialog

}  // namespace corvane
