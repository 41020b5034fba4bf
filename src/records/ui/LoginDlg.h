// CLoginDlg: user name (editable, sorted drop-down), password, "记住密码",
// "自动登录", "登录" and "取消". The rules are LoginRules'; the dialog shows
// them. UI thread only. With no account in the database it offers to create
// the administrator: a notice, the name fixed to "admin", a second password
// box and "创建并登录".
#pragma once

#include <QDialog>

#include "records/LoginRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {
class AppSettings;
}

namespace corvane {

class CLoginDlg : public QDialog {
  Q_OBJECT
 public:
  // The login state and remembered users live in `app`, which outlives the dialog.
  CLoginDlg(AppSettings& app, AccountStore& store, bool autoLoginAttempt, QWidget* parent = nullptr);
  ~CLoginDlg() override;

  // Runs the auto-login when the opening asks for it; shows the dialog
  // when that is not asked for or fails. QDialog::Accepted after a login.
  int Run();
  // The OK action ("登录"): true when logged in (the dialog then closes).
  bool OnOk();

  QComboBox* nameBox() const { return name_; }
  QLineEdit* passwordBox() const { return password_; }
  QCheckBox* savePasswordBox() const { return savePassword_; }
  QCheckBox* autoLoginBox() const { return autoLogin_; }
  // The first-start parts; hidden unless firstAdmin().
  bool firstAdmin() const { return firstAdmin_; }
  QLabel* notice() const { return notice_; }
  QLineEdit* confirmBox() const { return confirm_; }
  QPushButton* okButton() const { return ok_; }

 private:
  void ShowBoxes(const LoginBoxes& boxes);
  void ShowFirstAdmin();
  LoginBoxes Boxes() const;

  AppSettings& app_;
  AccountStore& store_;
  LoginSettings settings_;
  std::string key_;
  bool runOkNow_ = false;
  bool firstAdmin_ = false;
  QComboBox* name_;
  QLineEdit* password_;
  QCheckBox* savePassword_;
  QCheckBox* autoLogin_;
  QLabel* notice_;
  QLineEdit* confirm_;
  QPushButton* ok_;
};

}  // namespace corvane
