/*
 * Lets the user type or pick a folder and closes with OK only once that folder exists.
 * ChooseFolder is the way in: it hands over to an installed runner, or else runs the dialog and
 * returns its path. Inside the dialog both buttons and typing work on the one edit box, and accept
 * judges whatever text it holds.
 */
#include "dialogs/ui/FolderChooser.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/OptionsRules.h"
#include "dialogs/ui/QtText.h"
#include "map/ui/view/ViewPrompts.h"

namespace corvane {
namespace {

// A function-local static is built on first use, so it exists however early SetFolderChooser is
// called. It starts empty, which ChooseFolder takes as "run the dialog".
FolderChooserRunner& Runner() {
  static FolderChooserRunner runner;
  return runner;
}

}  // namespace

CFolderChooser::CFolderChooser(const QString& start, QWidget* parent) : QDialog(parent) {
  setObjectName("FolderChooser");
  setWindowTitle(QStringLiteral("浏览目录"));
  edit_ = new QLineEdit(start, this);
  edit_->setObjectName("folderEdit");
  // A start path longer than the limit is cut to 259 characters, since the limit also applies to
  // text already in the box.
  edit_->setMaxLength(259);
  auto* browse = new QPushButton(QStringLiteral("浏览..."), this);
  connect(browse, &QPushButton::clicked, this, [this] {
    // Folders only: nothing reads the files of the folders it lists.
    const QString dir = QFileDialog::getExistingDirectory(
        this, windowTitle(), edit_->text(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // A cancelled pick returns an empty string and must not wipe the typed path.
    if (!dir.isEmpty()) edit_->setText(dir);
  });
  auto* buttons = new QDialogButtonBox(this);
  confirm_ = buttons->addButton(QStringLiteral("保存目录"), QDialogButtonBox::AcceptRole);
  confirm_->setObjectName("confirm");
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CFolderChooser::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CFolderChooser::reject);
  // textChanged covers typed text and a picked folder set by code. It does not report the text
  // given to the constructor, so the button's first state is set by hand below.
  connect(edit_, &QLineEdit::textChanged, this,
          [this](const QString& t) { confirm_->setEnabled(!t.isEmpty()); });
  confirm_->setEnabled(!start.isEmpty());
  auto* row = new QHBoxLayout;
  row->addWidget(edit_, 1);
  row->addWidget(browse);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("目录:"), this));
  layout->addLayout(row);
  layout->addWidget(buttons);
  resize(480, 120);
}

QString CFolderChooser::Path() const { return edit_->text(); }

// Each early return skips QDialog::accept and so keeps the dialog open. The base call is reached
// in two ways: the folder was there, or the user agreed to create it and that worked.
void CFolderChooser::accept() {
  const std::string path = U(edit_->text());
  switch (CheckFolderPath(path)) {
    case FolderCheck::kInvalid:
      Prompts().warning(this, Q(FolderInvalidMessage(path)));
      edit_->setFocus();
      return;
    case FolderCheck::kMissing:
      if (!Prompts().question(this, Q(FolderMissingQuestion(path)))) return;
      if (!CreateFolderPath(path)) {
        Prompts().warning(this, Q(FolderNotCreatedMessage(path)));
        return;
      }
      break;
    case FolderCheck::kExists:
      break;
  }
  QDialog::accept();
}

QString ChooseFolder(QWidget* parent, const QString& start) {
  // A runner's answer is returned as it is; the path check belongs to the dialog's accept.
  if (Runner()) return Runner()(parent, start);
  CFolderChooser chooser(start, parent);
  return chooser.exec() == QDialog::Accepted ? chooser.Path() : QString();
}

void SetFolderChooser(FolderChooserRunner runner) { Runner() = std::move(runner); }

}  // namespace corvane
