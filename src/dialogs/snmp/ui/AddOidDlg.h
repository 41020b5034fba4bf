// CAddOidDlg: "添加OID", a named OID appended to an OID file (never to the
// default "Snmp.oid": another file is asked for). The rules are in
// dialogs/snmp/OidFileRules.h.
//
// Threads: UI thread only.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

namespace corvane {

class CAddOidDlg : public QDialog {
  Q_OBJECT
 public:
  CAddOidDlg(const std::string& oidFile, QWidget* parent = nullptr);
  // The file written to (it may have changed from the one given).
  const std::string& OidFile() const { return file_; }

  QLineEdit* NameBox() const { return name_; }
  QLineEdit* ValueBox() const { return value_; }
  // "添   加"; public for tests.
  void OnAdd();

 private:
  std::string file_;
  QLineEdit* name_ = nullptr;
  QLineEdit* value_ = nullptr;
};

}  // namespace corvane
