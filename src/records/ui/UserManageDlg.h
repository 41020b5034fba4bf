// CUserManageDlg and its pages: "修改密码" for everyone logged in, and for
// the account "admin" also "用户列表" and "注册用户". The rules are
// UserManageRules'; the pages show them. UI thread only.
#pragma once

#include <QDialog>
#include <QWidget>
#include <array>

#include "records/UserManageRules.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace corvane {
class AppSettings;
}

namespace corvane {

// The six rights boxes in their order, with their texts.
class RightsBoxes {
 public:
  RightsBoxes(QWidget* parent, class QLayout* into);
  RightTicks Ticks() const;
  void SetTicks(const RightTicks& ticks);
  QCheckBox* Box(size_t i) const { return boxes_[i]; }

 private:
  std::array<QCheckBox*, 6> boxes_{};
};

class CChangePwdPage : public QWidget {
  Q_OBJECT
 public:
  CChangePwdPage(AppSettings& app, AccountStore& store, QWidget* parent = nullptr);
  QLineEdit* oldBox() const { return old_; }
  QLineEdit* newBox() const { return new_; }
  QLineEdit* confirmBox() const { return confirm_; }
  QLabel* statusLine() const { return status_; }
  void OnChange();
  void OnClear();

 private:
  AppSettings& app_;
  AccountStore& store_;
  QLabel* status_;
  QLineEdit* old_;
  QLineEdit* new_;
  QLineEdit* confirm_;
};

class CUserListPage : public QWidget {
  Q_OBJECT
 public:
  CUserListPage(AppSettings& app, AccountStore& store, QWidget* parent = nullptr);
  QListWidget* list() const { return list_; }
  RightsBoxes& rights() { return *rights_; }
  void Refresh();
  void Select(int row);
  void OnModifyRights();
  void OnResetPassword();
  void OnDeleteUser();

 private:
  void ShowList();
  AppSettings& app_;
  AccountStore& store_;
  UserListPage page_;
  QListWidget* list_;
  std::unique_ptr<RightsBoxes> rights_;
};

class CNewUserPage : public QWidget {
  Q_OBJECT
 public:
  CNewUserPage(AppSettings& app, AccountStore& store, QWidget* parent = nullptr);
  QLineEdit* nameBox() const { return name_; }
  QLineEdit* passwordBox() const { return password_; }
  QLineEdit* confirmBox() const { return confirm_; }
  QLabel* statusText() const { return status_; }
  QPushButton* registerButton() const { return register_; }
  RightsBoxes& rights() { return *rights_; }
  void OnNameLeft();
  void OnRegister();

 signals:
  void userAdded();  // "注册用户" created an account

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppSettings& app_;
  AccountStore& store_;
  NewUserPage page_;
  QLineEdit* name_;
  QLineEdit* password_;
  QLineEdit* confirm_;
  QLabel* status_;
  QPushButton* register_;
  std::unique_ptr<RightsBoxes> rights_;
};

class CUserManageDlg : public QDialog {
  Q_OBJECT
 public:
  // The login state lives in `app`, which outlives the dialog.
  CUserManageDlg(AppSettings& app, AccountStore& store, QWidget* parent = nullptr);
  QTabWidget* tabs() const { return tabs_; }

 private:
  QTabWidget* tabs_;
};

}  // namespace corvane
