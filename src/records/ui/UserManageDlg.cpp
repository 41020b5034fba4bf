/*
 * Builds the management dialog from the page names that UserManagePages gives for the current
 * login state. The pages share one settings object and one account store by reference, and fetch
 * the login state anew when an action needs it. A page hands its box contents to the rule
 * functions and shows the PageMessage that comes back. The list and registration pages keep a
 * page_ model between events, from which the widgets are filled. A registration reaches the list
 * through the userAdded signal, which runs its Refresh.
 */
#include "records/ui/UserManageDlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/AppSettings.h"
#include "records/ui/PageMessages.h"
#include "records/RememberedUsers.h"

namespace corvane {

namespace {

QLineEdit* Masked(QWidget* parent, const char* name) {
  auto* box = new QLineEdit(parent);
  box->setEchoMode(QLineEdit::Password);
  box->setObjectName(name);
  return box;
}

// The parent owns the button and the layout only places it, so callers may use the returned
// pointer just to connect it.
QPushButton* Button(QWidget* parent, const char* text, QLayout* into) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  into->addWidget(b);
  return b;
}

std::string Text(const QLineEdit* box) { return box->text().toStdString(); }

}  // namespace

// The boxes belong to `parent`, not to this object, which keeps plain pointers to them. `into`
// must be a QBoxLayout, because the cast below is unchecked; both pages pass a QVBoxLayout.
// Position i in boxes_, kRightBoxes and RightTicks means the same right.
RightsBoxes::RightsBoxes(QWidget* parent, QLayout* into) {
  auto* grid = new QGridLayout;
  for (size_t i = 0; i < boxes_.size(); ++i) {
    boxes_[i] =
        new QCheckBox(QString::fromUtf8(kRightBoxes[i].text.data(), int(kRightBoxes[i].text.size())), parent);
    // Two boxes to a row: box 3 lands in row 1, column 1, and box 4 in row 2, column 0.
    grid->addWidget(boxes_[i], int(i / 2), int(i % 2));
  }
  static_cast<QBoxLayout*>(into)->addLayout(grid);
}

RightTicks RightsBoxes::Ticks() const {
  RightTicks ticks{};
  for (size_t i = 0; i < boxes_.size(); ++i) ticks[i] = boxes_[i]->isChecked();
  return ticks;
}

void RightsBoxes::SetTicks(const RightTicks& ticks) {
  for (size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setChecked(ticks[i]);
}

CChangePwdPage::CChangePwdPage(AppSettings& app, AccountStore& store, QWidget* parent)
    : QWidget(parent), app_(app), store_(store) {
  status_ = new QLabel(QString::fromStdString(ChangePasswordStatusLine(LoginStateOf(app_))), this);
  old_ = Masked(this, "oldPassword");
  new_ = Masked(this, "newPassword");
  confirm_ = Masked(this, "confirmPassword");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("旧密码"), old_);
  form->addRow(QStringLiteral("新密码"), new_);
  form->addRow(QStringLiteral("确  认"), confirm_);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  connect(Button(this, "修改", buttons), &QPushButton::clicked, this, &CChangePwdPage::OnChange);
  connect(Button(this, "清除", buttons), &QPushButton::clicked, this, &CChangePwdPage::OnClear);
  layout->addLayout(buttons);
  layout->addStretch();
}

// Works on copies of the login state and the remembered users, then writes them back, so the
// settings file is saved only when the users text really changed. The message box comes last
// because it blocks until it is closed, and by then everything is stored.
void CChangePwdPage::OnChange() {
  AppSettings& app = app_;
  LoginState state = LoginStateOf(app);
  std::string users = app.Users;
  const PageMessage message =
      ChangePasswordAction(Text(old_), Text(new_), Text(confirm_), store_, state, users, SavedPwdKey());
  StoreLoginState(app, state);
  if (users != app.Users) {
    app.Users = users;
    app.SaveChangedSettings();  // now: the next start's automatic login reads it
  }
  ShowPageMessage(this, message);
}

void CChangePwdPage::OnClear() {
  old_->clear();
  new_->clear();
  confirm_->clear();
}

// The rights boxes are created before the selection signal is connected, since Select writes to
// them.
CUserListPage::CUserListPage(AppSettings& app, AccountStore& store, QWidget* parent)
    : QWidget(parent), app_(app), store_(store) {
  list_ = new QListWidget(this);
  list_->setObjectName("userList");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  rights_ = std::make_unique<RightsBoxes>(this, layout);
  auto* buttons = new QHBoxLayout;
  connect(Button(this, "修改权限", buttons), &QPushButton::clicked, this, &CUserListPage::OnModifyRights);
  connect(Button(this, "重置密码", buttons), &QPushButton::clicked, this, &CUserListPage::OnResetPassword);
  connect(Button(this, "删除用户", buttons), &QPushButton::clicked, this, &CUserListPage::OnDeleteUser);
  connect(Button(this, "刷新列表", buttons), &QPushButton::clicked, this, &CUserListPage::Refresh);
  layout->addLayout(buttons);
  // A selected row, not the current one: moving the focus into the list makes
  // its first row current without selecting anybody.
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    // Clearing a selection fires this signal too; the check keeps first() off an empty list and
    // leaves the ticks as they are.
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (!selected.isEmpty()) Select(list_->row(selected.first()));
  });
  Refresh();
}

void CUserListPage::ShowList() {
  // Rebuilding the list would otherwise fire itemSelectionChanged from clear() and
  // setCurrentRow(), and Select would run in the middle of it.
  const QSignalBlocker block(list_);
  list_->clear();
  for (const UserEntry& user : page_.users) {
    // Passing list_ appends the item and gives the list its ownership. Items follow the order of
    // page_.users, so a row number is also an index into that vector; Select and OnModifyRights
    // depend on this.
    auto* item = new QListWidgetItem(QString::fromStdString(user.name), list_);
    item->setData(Qt::UserRole, user.rights);
  }
  if (page_.selected) list_->setCurrentRow(int(*page_.selected));
}

// Reloads page_ through the store and then redraws, whereas ShowList alone only redraws what page_
// already holds.
void CUserListPage::Refresh() {
  RefreshUserList(page_, store_, LoginStateOf(app_));
  ShowList();
}

void CUserListPage::Select(int row) {
  // With three users, rows 0 to 2 pass, while -1 (no such item) and 3 are ignored.
  if (row < 0 || size_t(row) >= page_.users.size()) return;
  SelectUser(page_, size_t(row));
  rights_->SetTicks(page_.ticks);
}

// The ticks are read from the boxes at the click, not from page_. Without a message from the
// action there is nothing to show or update.
void CUserListPage::OnModifyRights() {
  if (auto message = ModifyRightsAction(page_, rights_->Ticks(), store_, LoginStateOf(app_), DefaultPwd())) {
    // Keeps the rights stored in the list item equal to those in page_.users; `selected` is
    // optional and must be tested before it is dereferenced.
    if (page_.selected)
      list_->item(int(*page_.selected))->setData(Qt::UserRole, page_.users[*page_.selected].rights);
    ShowPageMessage(this, *message);
  }
}

void CUserListPage::OnResetPassword() {
  // Fetched once, so the password named to the question is the very one the action gets after the
  // user has answered.
  const std::string defaultPwd = DefaultPwd();
  auto question = ResetPasswordQuestion(page_, defaultPwd);
  if (!question || !ShowPageMessage(this, *question)) return;
  if (auto message = ResetPasswordAction(page_, store_, LoginStateOf(app_), defaultPwd)) {
    ShowPageMessage(this, *message);
  }
}

void CUserListPage::OnDeleteUser() {
  auto question = DeleteUserQuestion(page_);
  if (!question) return;
  // ShowPageMessage returns true for a plain notice as well, so without this test closing the
  // refusal would lead straight on to the deletion.
  if (question->kind != MessageKind::kQuestion) {  // the refusal for "admin"
    ShowPageMessage(this, *question);
    return;
  }
  if (!ShowPageMessage(this, *question)) return;
  if (auto message = DeleteUserAction(page_, store_, LoginStateOf(app_))) {
    // Redrawn before the message, so the list behind the box already shows the state after the
    // action.
    ShowList();
    ShowPageMessage(this, *message);
  }
}

// page_ supplies the starting name, both password texts and the ticks; the widgets are then filled
// from it, so the boxes and the model agree from the start.
CNewUserPage::CNewUserPage(AppSettings& app, AccountStore& store, QWidget* parent)
    : QWidget(parent), app_(app), store_(store), page_(OpenNewUserPage(DefaultPwd())) {
  name_ = new QLineEdit(QString::fromStdString(page_.name), this);
  name_->setObjectName("newName");
  // Lets this page see the name box losing focus without a subclass of QLineEdit.
  name_->installEventFilter(this);
  status_ = new QLabel(this);
  status_->setObjectName("nameStatus");
  password_ = Masked(this, "newPassword");
  confirm_ = Masked(this, "newConfirm");
  password_->setText(QString::fromStdString(page_.password));
  confirm_->setText(QString::fromStdString(page_.confirmation));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(name_);
  nameRow->addWidget(status_);
  form->addRow(QStringLiteral("用户名"), nameRow);
  form->addRow(QStringLiteral("密  码"), password_);
  form->addRow(QStringLiteral("确  认"), confirm_);
  layout->addLayout(form);
  rights_ = std::make_unique<RightsBoxes>(this, layout);
  rights_->SetTicks(page_.ticks);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  register_ = Button(this, "注册用户", buttons);
  connect(register_, &QPushButton::clicked, this, &CNewUserPage::OnRegister);
  layout->addLayout(buttons);
}

bool CNewUserPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == name_ && event->type() == QEvent::FocusOut) OnNameLeft();
  // The event is only observed: the base class result is passed on, so the line edit still handles
  // its own focus change.
  return QWidget::eventFilter(watched, event);
}

// Only the name is copied into page_ here; the passwords and ticks follow in OnRegister. The
// status text and the button's enabled state are then taken from page_.
void CNewUserPage::OnNameLeft() {
  page_.name = Text(name_);
  NameBoxLeft(page_, store_, LoginStateOf(app_));
  status_->setText(QString::fromStdString(page_.statusText));
  register_->setEnabled(page_.registerEnabled);
}

void CNewUserPage::OnRegister() {
  page_.name = Text(name_);
  page_.password = Text(password_);
  page_.confirmation = Text(confirm_);
  page_.ticks = rights_->Ticks();
  const PageMessage message = RegisterUserAction(page_, store_, LoginStateOf(app_));
  // The action works on page_ and may leave another name there, so the box is filled from it
  // again.
  name_->setText(QString::fromStdString(page_.name));
  // Emitted before the message box blocks: the connected list page refreshes at once, not after
  // the user closes the box.
  if (page_.added) emit userAdded();
  ShowPageMessage(this, message);
}

CUserManageDlg::CUserManageDlg(AppSettings& app, AccountStore& store, QWidget* parent) : QDialog(parent) {
  setObjectName("UserManageDlg");
  setWindowTitle(QString::fromUtf8(kUserManageTitle.data(), int(kUserManageTitle.size())));
  tabs_ = new QTabWidget(this);
  CUserListPage* listPage = nullptr;
  CNewUserPage* newUserPage = nullptr;
  // The page name is both the key that picks the class and the tab's title; a name not matched
  // below adds no tab.
  for (const std::string& page : UserManagePages(LoginStateOf(app))) {
    QWidget* widget = nullptr;
    if (page == "修改密码")
      widget = new CChangePwdPage(app, store);
    else if (page == "用户列表")
      widget = listPage = new CUserListPage(app, store);
    else if (page == "注册用户")
      widget = newUserPage = new CNewUserPage(app, store);
    // The pages are created without a parent; addTab takes them over, so they are destroyed with
    // the dialog.
    if (widget != nullptr) tabs_->addTab(widget, QString::fromStdString(page));
  }
  // Both pages must exist for the connection; with only the password page, both pointers stay
  // null.
  if (listPage != nullptr && newUserPage != nullptr)
    connect(newUserPage, &CNewUserPage::userAdded, listPage, &CUserListPage::Refresh);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // Both buttons just close the dialog. The pages act at each click, so "取消" takes back nothing
  // that was already done.
  connect(Button(this, "关闭", buttons), &QPushButton::clicked, this, &QDialog::accept);
  connect(Button(this, "取消", buttons), &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addLayout(buttons);
  resize(420, 360);
}

}  // namespace corvane
