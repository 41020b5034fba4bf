// CSnmpSetDlg: "SNMP设值", one OID and one value for a SET, with the
// history of OIDs set before ([History] Oids, at most nine, most recent
// first).
//
// Threads: UI thread only.
#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QLineEdit;

namespace corvane {

class AppSettings;

class CSnmpSetDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSnmpSetDlg(AppSettings& settings, QWidget* parent = nullptr);
  const std::string& Oid() const { return oid_; }
  const std::string& Value() const { return value_; }

  QComboBox* OidBox() const { return oidBox_; }
  QLineEdit* ValueBox() const { return valueBox_; }
  // "设   置"; public for tests.
  void OnSet();

 private:
  AppSettings& settings_;
  QComboBox* oidBox_ = nullptr;
  QLineEdit* valueBox_ = nullptr;
  std::string oid_;
  std::string value_;
};

}  // namespace corvane
