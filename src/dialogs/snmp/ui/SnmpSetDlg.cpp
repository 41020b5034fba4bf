/*
 * Asks for one OID and one value, and keeps the OID history in the shared settings up to date. The
 * constructor rereads the history and fills the drop-down; OnSet checks both texts, stores them
 * trimmed, saves the history and accepts. Callers read Oid() and Value() after the dialog was
 * accepted; sending the SET is left to them.
 */
#include "dialogs/snmp/ui/SnmpSetDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "dialogs/snmp/OidFileRules.h"
#include "foundation/AppSettings.h"
#include "foundation/ProfileFile.h"
#include "foundation/TextUtil.h"

namespace corvane {
namespace {

void Tell(QWidget* parent, const char* text) {
  QMessageBox box(QMessageBox::Information, "提示", text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace

CSnmpSetDlg::CSnmpSetDlg(AppSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
  setWindowTitle("SNMP设值");
  // Another program of the suite may have set OIDs meanwhile: the history is read again.
  settings_.Oids = ReadProfileString(settings_.ConfigPath(), "History", "Oids", settings_.Oids);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("OID", this), 0, 0);
  oidBox_ = new QComboBox(this);
  oidBox_->setEditable(true);
  oidBox_->lineEdit()->setMaxLength(48);
  for (const std::string& oid : SetHistoryEntries(settings_.Oids))
    oidBox_->addItem(QString::fromStdString(oid));
  // The first item added to an empty combo box becomes the current one, so without this the box
  // would open with the latest OID already filled in.
  oidBox_->setCurrentText(QString());
  grid->addWidget(oidBox_, 0, 1, 1, 2);
  grid->addWidget(new QLabel("值", this), 1, 0);
  valueBox_ = new QLineEdit(this);
  valueBox_->setMaxLength(48);
  grid->addWidget(valueBox_, 1, 1, 1, 2);
  auto* set = new QPushButton("设   置", this);
  auto* cancel = new QPushButton("取   消", this);
  set->setDefault(true);
  grid->addWidget(set, 2, 1);
  grid->addWidget(cancel, 2, 2);
  connect(set, &QPushButton::clicked, this, &CSnmpSetDlg::OnSet);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CSnmpSetDlg::OnSet() {
  const std::string oid = oidBox_->currentText().toStdString();
  const std::string value = valueBox_->text().toStdString();
  // The texts are tested as typed, then trimmed: "1.3:6" is refused here, while a value of blanks
  // only passes and is refused below as empty. Both refusals leave the dialog open with its texts.
  if (oid.find(':') != std::string::npos || value.find(':') != std::string::npos) {
    Tell(this, "不能含有':'");
    return;
  }
  oid_ = std::string(TrimBlanks(oid));
  value_ = std::string(TrimBlanks(value));
  if (oid_.empty() || value_.empty()) {
    Tell(this, "OID和值不能为空");
    return;
  }
  // Saved on confirmation, before the caller sends anything, so an OID whose SET fails later is in
  // the history too.
  settings_.Oids = AddToSetHistory(settings_.Oids, oid_);
  settings_.SaveChangedSettings();
  accept();
}

}  // namespace corvane
