/*
 * Builds the small dialog for adding a named OID and carries out its add button. OnAdd passes the
 * two texts to AddOidToFile, asks for another file if the current one is the default, and closes
 * the dialog only when the line has been written. The widgets are children of the dialog, so Qt
 * deletes them with it.
 */
#include "dialogs/snmp/ui/AddOidDlg.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "dialogs/snmp/OidFileRules.h"
#include "map/ui/view/FileDialogs.h"

namespace corvane {
namespace {

void Tell(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::Information, "提示", QString::fromStdString(text), QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace

CAddOidDlg::CAddOidDlg(const std::string& oidFile, QWidget* parent) : QDialog(parent), file_(oidFile) {
  setWindowTitle("添加OID");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("OID名", this), 0, 0);
  name_ = new QLineEdit(this);
  grid->addWidget(name_, 0, 1, 1, 2);
  grid->addWidget(new QLabel("OID值", this), 1, 0);
  value_ = new QLineEdit(this);
  grid->addWidget(value_, 1, 1, 1, 2);
  auto* add = new QPushButton("添   加", this);
  auto* view = new QPushButton("查    看", this);
  add->setDefault(true);
  grid->addWidget(add, 2, 1);
  grid->addWidget(view, 2, 2);
  connect(add, &QPushButton::clicked, this, &CAddOidDlg::OnAdd);
  // The desktop's editor through xdg-open, never a shell.
  connect(view, &QPushButton::clicked, this,
          [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file_))); });
}

void CAddOidDlg::OnAdd() {
  const std::string name = name_->text().toStdString();
  const std::string value = value_->text().toStdString();
  // The default-file outcome comes after the colon and empty checks, so the user is asked for
  // another file only once the input is acceptable.
  AddOidOutcome outcome = AddOidToFile(file_, name, value);
  if (outcome == AddOidOutcome::kDefaultFile) {
    const QString chosen = ChooseFileToSave(this, "另存为", QString(), "Oid Files(*.oid)");
    if (chosen.isEmpty()) return;
    std::string path = chosen.toStdString();
    // Looks for a dot only behind the last slash, so "/my.dir/list" becomes "/my.dir/list.oid".
    // Without a slash the search starts at 0.
    if (path.find('.', path.find_last_of('/') + 1) == std::string::npos) path += ".oid";
    // Tested after the suffix is added, because "Snmp" typed in the program folder has just become
    // the default file's name.
    if (IsDefaultOidFile(path)) {
      Tell(this, "不能使用默认OID文件，请重新选择");
      return;
    }
    // Kept even if the second attempt fails, so a retry goes straight to the chosen file.
    file_ = path;
    outcome = AddOidToFile(file_, name, value);
  }
  if (outcome != AddOidOutcome::kAdded) {
    Tell(this, AddOidMessage(outcome));
    return;
  }
  accept();
}

}  // namespace corvane
