/*
 * Shows the login dialog, which doubles as the form for creating the first administrator. The
 * constructor builds the widgets, loads the remembered users and decides between normal login,
 * automatic login and first-admin mode. Run then either logs in without showing the dialog or
 * executes it, and OnOk serves both the button and the automatic attempt. Values travel between
 * the widgets and the login rules as LoginBoxes, read by Boxes and written by ShowBoxes. Login
 * state and settings are copied out of AppSettings and stored back after a change.
 */
#include "records/ui/LoginDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/AppSettings.h"
#include "records/RememberedUsers.h"

namespace corvane {

CLoginDlg::CLoginDlg(AppSettings& app, AccountStore& store, bool autoLoginAttempt, QWidget* parent)
    : QDialog(parent), app_(app), store_(store), key_(SavedPwdKey()) {
  setObjectName("LoginDlg");
  name_ = new QComboBox(this);
  name_->setEditable(true);
  // The list holds the remembered names only, and a typed name stays as
  // typed: the combo's default matching ignores letter case and would turn
  // "Admin" into a remembered "admin" (with its password) on leaving the box.
  name_->setInsertPolicy(QComboBox::NoInsert);
  name_->completer()->setCaseSensitivity(Qt::CaseSensitive);
  // Only a name picked from the list fills the password box; the combo would
  // also "activate" a typed or shown remembered name when the box is left.
  QObject::disconnect(name_->lineEdit(), &QLineEdit::editingFinished, name_, nullptr);
  name_->setObjectName("userName");
  password_ = new QLineEdit(this);
  password_->setEchoMode(QLineEdit::Password);
  password_->setObjectName("password");
  savePassword_ = new QCheckBox(QStringLiteral("记住密码"), this);
  autoLogin_ = new QCheckBox(QStringLiteral("自动登录"), this);
  confirm_ = new QLineEdit(this);
  confirm_->setEchoMode(QLineEdit::Password);
  confirm_->setObjectName("confirmPassword");
  notice_ = new QLabel(this);
  notice_->setObjectName("firstAdminNotice");
  notice_->setWordWrap(true);
  notice_->hide();
  auto* ok = ok_ = new QPushButton(QStringLiteral("登录"), this);
  ok->setDefault(true);
  ok->setObjectName("okButton");
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("用户名"), name_);
  form->addRow(QStringLiteral("密  码"), password_);
  form->addRow(QStringLiteral("确  认"), confirm_);
  auto* checks = new QHBoxLayout;
  checks->addWidget(savePassword_);
  checks->addWidget(autoLogin_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(notice_);
  layout->addLayout(form);
  layout->addLayout(checks);
  layout->addLayout(buttons);

  settings_ = LoginSettingsOf(app);
  const LoginOpening opening = OpenLogin(settings_, LoginStateOf(app), autoLoginAttempt, key_);
  StoreLoginSettings(app, settings_);  // at most four remembered users survive
  QStringList names;
  for (const std::string& n : opening.names) names << QString::fromStdString(n);
  names.sort();
  name_->addItems(names);
  // Comes after addItems, because filling an empty combo box selects its first item and would
  // overwrite the name set here.
  ShowBoxes(opening.boxes);
  setWindowTitle(QString::fromStdString(opening.title));
  runOkNow_ = opening.runOkNow;
  // First-admin mode overrides what OpenLogin decided: the automatic attempt is cancelled and the
  // fixed name replaces the remembered one, so this has to follow ShowBoxes.
  firstAdmin_ = OffersFirstAdmin(store_);
  if (firstAdmin_) {
    runOkNow_ = false;
    ShowFirstAdmin();
  } else {
    // Hides the row with its label; the confirmation is used only when the first administrator is
    // created.
    form->setRowVisible(confirm_, false);
  }

  connect(name_, &QComboBox::textActivated, this, [this](const QString& picked) {
    // A name without a remembered password leaves the password box as it is.
    if (auto pwd = PickRememberedUser(settings_, picked.toStdString(), key_)) {
      password_->setText(QString::fromStdString(*pwd));
    }
  });
  // Uses clicked, which only the user triggers, and not toggled: the setChecked calls in ShowBoxes
  // would emit toggled and run this handler again.
  connect(savePassword_, &QCheckBox::clicked, this, [this] {
    LoginBoxes boxes = Boxes();
    ApplySavePasswordRule(boxes);
    ShowBoxes(boxes);
  });
  connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The state is read afresh because OnOk may have stored a new one since the dialog opened.
// LoginDialogClosed changes only the local copy, so it must be stored back.
CLoginDlg::~CLoginDlg() {
  AppSettings& app = app_;
  LoginState state = LoginStateOf(app);
  LoginDialogClosed(state);
  StoreLoginState(app, state);
}

void CLoginDlg::ShowFirstAdmin() {
  // The size is passed along because a string_view need not end in a null character.
  notice_->setText(QString::fromUtf8(kFirstAdminNotice.data(), int(kFirstAdminNotice.size())));
  notice_->show();
  name_->setEditText(QString::fromUtf8(kFirstAdminName.data(), int(kFirstAdminName.size())));
  // Disabled against editing only; Boxes still reads the name from it.
  name_->setEnabled(false);
  password_->clear();
  ok_->setText(QStringLiteral("创建并登录"));
}

int CLoginDlg::Run() {
  // After a successful automatic attempt accept has already run, and calling exec would show the
  // dialog again. After a failed one the user has seen the message and gets the dialog with its
  // boxes filled.
  if (runOkNow_ && OnOk()) return QDialog::Accepted;
  return exec();
}

void CLoginDlg::ShowBoxes(const LoginBoxes& boxes) {
  name_->setEditText(QString::fromStdString(boxes.name));
  password_->setText(QString::fromStdString(boxes.password));
  savePassword_->setChecked(boxes.savePassword);
  autoLogin_->setChecked(boxes.autoLogin);
  autoLogin_->setEnabled(boxes.autoLoginEnabled);
}

// The enabled state is read too, so that boxes changed by a rule can go back through ShowBoxes
// without losing it.
LoginBoxes CLoginDlg::Boxes() const {
  LoginBoxes boxes;
  boxes.name = name_->currentText().toStdString();
  boxes.password = password_->text().toStdString();
  boxes.savePassword = savePassword_->isChecked();
  boxes.autoLogin = autoLogin_->isChecked();
  boxes.autoLoginEnabled = autoLogin_->isEnabled();
  return boxes;
}

bool CLoginDlg::OnOk() {
  AppSettings& app = app_;
  // A local copy, so a failed attempt returns without touching the application's login state.
  LoginState state = LoginStateOf(app);
  const LoginOutcome outcome =
      firstAdmin_ ? CreateFirstAdmin(Boxes(), confirm_->text().toStdString(), store_, state, settings_, key_)
                  : LoginOk(Boxes(), store_, state, settings_, key_);
  if (!outcome.ok) {
    QMessageBox::information(this, QStringLiteral("提示"), QString::fromStdString(outcome.message));
    return false;
  }
  StoreLoginState(app, state);
  StoreLoginSettings(app, settings_);
  // Saving follows both store calls so that it includes their values; accept comes last and closes
  // the dialog only after that.
  app.SaveSettings();
  accept();
  return true;
}

}  // namespace corvane
