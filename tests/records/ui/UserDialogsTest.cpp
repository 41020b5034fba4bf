// The login and user-management dialogs against a real embedded SQLite
// database in a program folder of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <filesystem>
#include <memory>
#include <thread>

#include "UiTestSupport.h"
#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "records/ConnectionString.h"
#include "records/DbTables.h"
#include "records/RememberedUsers.h"
#include "records/UserStore.h"
#include "records/ui/LoginDlg.h"
#include "records/ui/UserManageDlg.h"

namespace fs = std::filesystem;
using namespace corvane;
using namespace corvane;
using corvane::test::MessageBoxes;

namespace {

// The process id in the folder name keeps two runs at the same time out of each other's files. The
// path is worked out on the first call and stays the same afterwards, so SetUp, the tests and
// TearDown all mean one folder.
const fs::path& Home() {
  static const fs::path home = fs::temp_directory_path() / ("user_dialogs_test_" + std::to_string(getpid()));
  return home;
}

// The settings the dialogs work on, as main() owns them: created by the
// environment, destroyed when it tears down.
std::unique_ptr<AppSettings>& OwnedSettings() {
  // Empty until DialogEnvironment::SetUp fills it. Returning the unique_ptr by reference lets the
  // environment both create and destroy the object that the tests reach through TestSettings().
  static std::unique_ptr<AppSettings> settings;
  return settings;
}
// Valid only between the environment's SetUp and TearDown; outside that span it would dereference
// a null pointer.
AppSettings& TestSettings() { return *OwnedSettings(); }

// Prepares what the whole test program shares, once: the folder first, then the environment
// variables, then the QApplication, which must exist before a widget is made. The settings come
// last, because they are built on the folder.
class DialogEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    fs::remove_all(Home());
    fs::create_directories(Home());
    setenv("CORVANE_HOME", Home().c_str(), 1);
    // The last argument 0 keeps a platform that the caller has already chosen; without one the
    // tests run with no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these must
    // outlast SetUp.
    static int argc = 1;
    static char name[] = "user_dialogs_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    SetUiThread(std::this_thread::get_id());
    OwnedSettings() = std::make_unique<AppSettings>(Home().string());
  }
  void TearDown() override {
    // The settings go before their folder does, so no AppSettings object outlives the directory it
    // was built on.
    OwnedSettings().reset();
    fs::remove_all(Home());
  }
};
// Initialising a namespace-scope constant registers the environment before main() starts the
// tests. GoogleTest takes ownership of the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DialogEnvironment);

// Gives each test a new database with two accounts, "admin" and "alice". The settings object is
// shared by all tests, so SetUp also puts back the fields that a login or a dialog changes; a test
// that alters another field has to restore it itself.
class UserDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove(Home() / "corvane.db");
    for (auto& f : fs::directory_iterator(Home())) {
      // rfind(..., 0) == 0 is a prefix test: it also catches files SQLite puts beside the
      // database, such as "corvane.db-journal", which must not be paired with a new database.
      if (f.path().filename().string().rfind("corvane.db", 0) == 0 || f.path().extension() == ".db")
        fs::remove(f.path());
    }
    connection_ = ConnectionStringOfFolder(TestSettings().programFolder);
    // A fatal failure in SetUp keeps the test body from running, so no test works on a
    // half-prepared store.
    ASSERT_TRUE(PrepareEmbeddedDatabase(TestSettings().DSN, connection_));
    store_ = std::make_unique<UserStore>(connection_);
    // The last argument is the mask that CheckLogin returns later. A set bit withholds a right: 0
    // leaves admin everything, 5 = 1 + 4 takes two rights from alice.
    ASSERT_TRUE(store_->AddUser("admin", "adminpw", 0));
    ASSERT_TRUE(store_->AddUser("alice", "alicepw", 5));
    AppSettings& s = TestSettings();
    s.userName.clear();
    s.password.clear();
    // 63 sets all six bits, so everything is withheld until a login stores the mask of its
    // account.
    s.rightsMask = 63;
    s.loginStateText.clear();
    s.Users.clear();
    s.IsSavePwd = 1;
    s.IsAutoLogin = 0;
  }
  // Logs in through the dialog itself, so the remembered users and the state text change as they
  // do for a user. A failed ASSERT here leaves only this helper; the calling test goes on and
  // fails at its own checks.
  void LoginAs(const std::string& name, const std::string& password) {
    CLoginDlg dlg(TestSettings(), *store_, false);
    dlg.nameBox()->setEditText(QString::fromStdString(name));
    dlg.passwordBox()->setText(QString::fromStdString(password));
    ASSERT_TRUE(dlg.OnOk());
  }
  static QPushButton* ButtonNamed(QWidget* w, const QString& text) {
    for (auto* b : w->findChildren<QPushButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }

  std::string connection_;
  std::unique_ptr<UserStore> store_;
};

TEST_F(UserDialogsTest, LoginMessagesAndRememberedUsers) {
  MessageBoxes boxes;
  {
    CLoginDlg dlg(TestSettings(), *store_, true);
    EXPECT_EQ(dlg.windowTitle(), "登录");
    // A name made of blanks counts as no name, and is refused before the password matters.
    dlg.nameBox()->setEditText("   ");
    EXPECT_FALSE(dlg.OnOk());
    EXPECT_EQ(boxes.Take(), "请输入用户名!");
    dlg.nameBox()->setEditText("admin");
    dlg.passwordBox()->setText("wrong");
    EXPECT_FALSE(dlg.OnOk());
    EXPECT_EQ(boxes.Take(), "登录失败，请检查用户名密码!");
    // A refused login must leave the settings without a user, or later code would take the session
    // for a logged-in one.
    EXPECT_TRUE(TestSettings().userName.empty());
  }
  EXPECT_EQ(TestSettings().loginStateText, "未登录");

  LoginAs("alice", "alicepw");
  EXPECT_EQ(TestSettings().rightsMask.load(), 5);
  EXPECT_EQ(TestSettings().loginStateText, "已登录");
  // The list holds entries of the form "|name:password,", with the latest login in front.
  EXPECT_EQ(TestSettings().Users.rfind("|alice:", 0), 0u);
  LoginAs("admin", "adminpw");
  LoginAs("alice", "alicepw");  // moves to the front, not duplicated
  const std::string users = TestSettings().Users;
  EXPECT_EQ(users.rfind("|alice:", 0), 0u) << users;
  // The search starts at 1 to step over the entry at the front, so a hit would be a second entry
  // for alice.
  EXPECT_EQ(users.find("|alice:", 1), std::string::npos) << users;
  EXPECT_NE(users.find("|admin:"), std::string::npos);

  // Opening again: the most recent user and its remembered password.
  CLoginDlg dlg(TestSettings(), *store_, false);
  EXPECT_EQ(dlg.windowTitle(), "登录 -- (已登录)");
  EXPECT_EQ(dlg.nameBox()->count(), 2);
  EXPECT_EQ(dlg.passwordBox()->text(), "alicepw");
}

TEST_F(UserDialogsTest, UntickingSavePasswordDisablesAutoLoginAndRemembersNoPassword) {
  {
    CLoginDlg dlg(TestSettings(), *store_, false);
    // click() is used rather than setChecked() because it acts as the user does and also emits
    // clicked(). The box starts ticked, as SetUp sets IsSavePwd to 1.
    dlg.savePasswordBox()->click();  // ticked -> unticked
    EXPECT_FALSE(dlg.autoLoginBox()->isEnabled());
    EXPECT_FALSE(dlg.autoLoginBox()->isChecked());
    dlg.nameBox()->setEditText("alice");
    dlg.passwordBox()->setText("alicepw");
    ASSERT_TRUE(dlg.OnOk());
  }
  // "*" takes the place of the password in the entry: the name is remembered, the password is not.
  EXPECT_EQ(TestSettings().Users, "|alice:*,");
  EXPECT_EQ(TestSettings().IsAutoLogin, 0);
  CLoginDlg dlg(TestSettings(), *store_, false);
  dlg.passwordBox()->setText("typed");
  // Emitting the signal stands for picking the name from the list, the action that would otherwise
  // fill in a remembered password.
  emit dlg.nameBox()->textActivated("alice");
  EXPECT_EQ(dlg.passwordBox()->text(), "typed");  // "*": the box stays as it is
}

// The name that logs in is the one typed: leaving the name box or pressing
// Enter in it neither turns it into a remembered name that differs in letter
// case (and fills that one's password) nor adds it to the list.
TEST_F(UserDialogsTest, TypedNameStaysAsTyped) {
  // "Admin" and "admin" are two accounts with different passwords and masks. If the typed name
  // were swapped for the remembered one, the password box would show "adminpw" instead of "x" and
  // the mask would be 0 instead of 63.
  ASSERT_TRUE(store_->AddUser("Admin", "x", 63));
  LoginAs("admin", "adminpw");  // remembered with its password
  TestSettings().userName.clear();
  TestSettings().rightsMask = 63;
  MessageBoxes boxes;
  CLoginDlg dlg(TestSettings(), *store_, false);
  dlg.show();
  QLineEdit* edit = dlg.nameBox()->lineEdit();
  edit->setText("Admin");
  // sendEvent delivers the event before it returns, so the check below sees its full effect
  // without running an event loop.
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &leave);
  EXPECT_EQ(dlg.nameBox()->currentText(), "Admin");
  dlg.passwordBox()->setText("x");
  // OnOk() is not called in this test: the Return key in the name box has to start the login,
  // which the user name below proves.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  EXPECT_EQ(dlg.passwordBox()->text(), "x");
  EXPECT_EQ(TestSettings().userName, "Admin");
  EXPECT_EQ(TestSettings().rightsMask.load(), 63);
  // Still the one entry for "admin". An editable combo box would by default insert the typed text
  // on Return.
  EXPECT_EQ(dlg.nameBox()->count(), 1);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("; ").toStdString();
}

// Only a name picked from the list fills the password box: leaving the name
// box that shows a remembered name keeps the password that is there (here
// the logged-in one, changed since it was remembered).
TEST_F(UserDialogsTest, LeavingTheNameBoxKeepsThePassword) {
  // The order matters: alice logs in last, so she heads the list and is the name the next dialog
  // shows.
  LoginAs("admin", "adminpw");
  LoginAs("alice", "alicepw");
  // The store and the current session get the new password, while the remembered entry still holds
  // "alicepw". The two values differ on purpose, so the box shows which source filled it.
  ASSERT_TRUE(store_->ChangePassword("alice", "newpw"));
  TestSettings().password = "newpw";
  CLoginDlg dlg(TestSettings(), *store_, false);
  dlg.show();
  ASSERT_EQ(dlg.nameBox()->currentText(), "alice");
  ASSERT_EQ(dlg.passwordBox()->text(), "newpw");
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(dlg.nameBox()->lineEdit(), &leave);
  EXPECT_EQ(dlg.passwordBox()->text(), "newpw");
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);  // picks the next name of the list
  QApplication::sendEvent(dlg.nameBox(), &down);
  // Down lands on alice, the front entry, so the name looks unchanged and only the password tells
  // that a pick took place.
  EXPECT_EQ(dlg.nameBox()->currentText(), "alice");
  EXPECT_EQ(dlg.passwordBox()->text(), "alicepw");  // picked: its remembered password
}

TEST_F(UserDialogsTest, AutoLoginAtStartUpNeedsNoDialog) {
  {
    CLoginDlg dlg(TestSettings(), *store_, false);
    dlg.nameBox()->setEditText("admin");
    dlg.passwordBox()->setText("adminpw");
    dlg.autoLoginBox()->setChecked(true);
    ASSERT_TRUE(dlg.OnOk());
  }
  // Wipes the result of the first login, so the checks below can pass only if Run() logs in again
  // from what was remembered.
  TestSettings().userName.clear();
  TestSettings().rightsMask = 63;
  CLoginDlg dlg(TestSettings(), *store_, true);
  EXPECT_EQ(dlg.Run(), QDialog::Accepted);
  EXPECT_EQ(TestSettings().userName, "admin");
  EXPECT_FALSE(dlg.isVisible());
}

// "Admin" gets mask 0 just like "admin", so rights cannot explain the different number of pages;
// the exact spelling of the name does.
TEST_F(UserDialogsTest, PagesDependOnTheExactAdminName) {
  ASSERT_TRUE(store_->AddUser("Admin", "x", 0));
  LoginAs("Admin", "x");
  {
    CUserManageDlg dlg(TestSettings(), *store_);
    ASSERT_EQ(dlg.tabs()->count(), 1);
    EXPECT_EQ(dlg.tabs()->tabText(0), "修改密码");
  }
  LoginAs("admin", "adminpw");
  CUserManageDlg dlg(TestSettings(), *store_);
  ASSERT_EQ(dlg.tabs()->count(), 3);
  EXPECT_EQ(dlg.tabs()->tabText(1), "用户列表");
  EXPECT_EQ(dlg.tabs()->tabText(2), "注册用户");
}

TEST_F(UserDialogsTest, ChangePasswordMessages) {
  LoginAs("alice", "alicepw");
  MessageBoxes boxes;
  CChangePwdPage page(TestSettings(), *store_);
  EXPECT_EQ(page.statusLine()->text(), "当前用户: alice");
  // The order of the cases counts: the last one really changes the password, so a case after it
  // would need "n1" as the old one. Its old password has blanks around it, which the page must
  // trim.
  struct Case {
    const char* old;
    const char* fresh;
    const char* confirm;
    const char* message;
  } cases[] = {
      {"alicepw", "n1", "n2", "两次密码输入不一致"},
      {"bad", "n1", "n1", "原密码输入不正确"},
      {" alicepw ", "n1", "n1", "修改成功"},
  };
  for (const auto& c : cases) {
    page.oldBox()->setText(c.old);
    page.newBox()->setText(c.fresh);
    page.confirmBox()->setText(c.confirm);
    page.OnChange();
    EXPECT_EQ(boxes.Take(), QString::fromUtf8(c.message)) << c.old;
  }
  EXPECT_EQ(store_->CheckLogin("alice", "n1"), 5);
  // The session's copy has to follow the store, since the login dialog fills its password box from
  // it.
  EXPECT_EQ(TestSettings().password, "n1");
  page.OnClear();
  EXPECT_TRUE(page.oldBox()->text().isEmpty() && page.newBox()->text().isEmpty());
}

TEST_F(UserDialogsTest, UserListRefusesAdminAndChangesOthers) {
  LoginAs("admin", "adminpw");
  // The stubbed message boxes answer Yes, so the questions before a reset or a deletion let the
  // action go ahead.
  MessageBoxes boxes(QMessageBox::Yes);
  CUserListPage page(TestSettings(), *store_);
  ASSERT_EQ(page.list()->count(), 2);
  page.list()->setCurrentRow(0);  // admin
  page.OnModifyRights();
  EXPECT_EQ(boxes.Take(), "admin管理员不能修改!");
  page.OnDeleteUser();
  EXPECT_EQ(boxes.Take(), "admin管理员不能删除!");
  page.OnResetPassword();  // allowed for admin
  // A reset shows two texts: the question is at index 0, and Take() then returns the last one, the
  // result, and empties the list for the next step.
  EXPECT_EQ(boxes.texts.value(0),
            QString::fromStdString("把用户 admin 的密码重置为 " + DefaultPwd() + " 么?"));
  EXPECT_EQ(boxes.Take(), "密码重置成功!");
  // The reset changes the password alone; the mask is still 0.
  EXPECT_EQ(store_->CheckLogin("admin", DefaultPwd()), 0);

  page.list()->setCurrentRow(1);  // alice, mask 5: move and add withheld
  // Box i stands for bit i of the mask and is ticked when the bit is clear. For 5 = 1 + 4, boxes 0
  // and 2 are unticked and box 1 is ticked.
  EXPECT_FALSE(page.rights().Box(0)->isChecked());
  EXPECT_TRUE(page.rights().Box(1)->isChecked());
  EXPECT_FALSE(page.rights().Box(2)->isChecked());
  // Ticking box 0 clears bit 1 and unticking box 5 sets bit 32, so the mask goes from 5 to 5 - 1 +
  // 32 = 36, which is 4 | 32.
  page.rights().Box(0)->setChecked(true);
  page.rights().Box(5)->setChecked(false);
  page.OnModifyRights();
  EXPECT_EQ(boxes.Take(), "修改完成!");
  EXPECT_EQ(store_->CheckLogin("alice", "alicepw"), 4 | 32);
  page.OnDeleteUser();
  EXPECT_EQ(boxes.texts.value(0), "确定删除用户 alice 么?");
  EXPECT_EQ(boxes.Take(), "删除用户成功!");
  EXPECT_EQ(page.list()->count(), 1);
  // -1 means the login failed. 0 is a successful login with nothing withheld, so a result must be
  // compared with -1 and not tested as true or false.
  EXPECT_EQ(store_->CheckLogin("alice", "alicepw"), -1);
}

// Moving the focus into the list marks its first row without selecting it;
// the buttons act on a selected user only.
TEST_F(UserDialogsTest, FocusInTheUserListSelectsNobody) {
  LoginAs("admin", "adminpw");
  MessageBoxes boxes(QMessageBox::Yes);
  CUserListPage page(TestSettings(), *store_);
  page.show();
  // A list widget that gains focus by Tab makes its first row current. A page that acted on the
  // current row instead of the selection would now reset admin.
  QFocusEvent enter(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(page.list(), &enter);
  page.OnResetPassword();
  page.OnDeleteUser();
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("; ").toStdString();
  EXPECT_EQ(store_->CheckLogin("admin", "adminpw"), 0);
  page.list()->item(0)->setSelected(true);  // as a click on the marked row does
  page.OnResetPassword();
  EXPECT_EQ(boxes.Take(), "密码重置成功!");
}

TEST_F(UserDialogsTest, NewAccountPage) {
  LoginAs("admin", "adminpw");
  MessageBoxes boxes;
  CNewUserPage page(TestSettings(), *store_);
  EXPECT_EQ(page.passwordBox()->text().toStdString(), DefaultPwd());
  EXPECT_EQ(page.confirmBox()->text().toStdString(), DefaultPwd());
  // A taken name blocks the button and a free one releases it again, so the check has to set the
  // button both ways.
  page.nameBox()->setText("alice");
  page.OnNameLeft();
  EXPECT_EQ(page.statusText()->text(), "X 不可用");
  EXPECT_FALSE(page.registerButton()->isEnabled());
  page.nameBox()->setText("bob");
  page.OnNameLeft();
  EXPECT_EQ(page.statusText()->text(), "OK");
  EXPECT_TRUE(page.registerButton()->isEnabled());

  // A blank password is treated as an empty one. The name stays "bob" through the refused
  // attempts, so the last call registers with the same name.
  page.passwordBox()->setText(" ");
  page.OnRegister();
  EXPECT_EQ(boxes.Take(), "请输入用户名和密码!");
  page.passwordBox()->setText("p1");
  page.confirmBox()->setText("p2");
  page.OnRegister();
  EXPECT_EQ(boxes.Take(), "两次密码输入不一致");
  page.confirmBox()->setText("p1");
  page.OnRegister();
  EXPECT_EQ(boxes.Take(), "注册用户成功!");
  EXPECT_TRUE(page.nameBox()->text().isEmpty());
  // With nothing ticked, all six bits are set: 1 + 2 + 4 + 8 + 16 + 32 = 63.
  EXPECT_EQ(store_->CheckLogin("bob", "p1"), 63);  // no box ticked: no rights
}

// In one dialog: the account made on "注册用户" is listed on "用户列表" at
// once, and the own new password is what the next automatic login uses.
TEST_F(UserDialogsTest, DialogPagesStayInStep) {
  LoginAs("admin", "adminpw");
  MessageBoxes boxes;
  CUserManageDlg dlg(TestSettings(), *store_);
  auto* list = dynamic_cast<CUserListPage*>(dlg.tabs()->widget(1));
  auto* fresh = dynamic_cast<CNewUserPage*>(dlg.tabs()->widget(2));
  ASSERT_TRUE(list && fresh);
  ASSERT_EQ(list->list()->count(), 2);
  fresh->nameBox()->setText("carol");
  // No password is typed: the page starts with the default password in both boxes, so a name is
  // enough to register.
  fresh->OnRegister();
  EXPECT_EQ(boxes.Take(), "注册用户成功!");
  // ASSERT rather than EXPECT, because item(2) is null in a shorter list and the next line
  // dereferences it.
  ASSERT_EQ(list->list()->count(), 3);
  EXPECT_EQ(list->list()->item(2)->text(), "carol");

  auto* own = dynamic_cast<CChangePwdPage*>(dlg.tabs()->widget(0));
  own->oldBox()->setText("adminpw");
  own->newBox()->setText("next");
  own->confirmBox()->setText("next");
  own->OnChange();
  EXPECT_EQ(boxes.Take(), "修改成功");
  // The remembered password is stored encoded, so the test looks up admin's entry and decodes it
  // with the same key instead of searching the text.
  const auto field = RememberedField(TestSettings().Users, "admin");
  ASSERT_TRUE(field);
  EXPECT_EQ(FieldPassword(*field, SavedPwdKey()), "next");
  // Reads the file itself and compares it with the value in memory: the change must be on disk
  // while the dialog is still open.
  EXPECT_EQ(ReadProfileString(TestSettings().ConfigPath(), "Login", "Users", "", 1024), TestSettings().Users)
      << "saved at once";
}


// An empty account table: the dialog says so, fixes the name to admin and
// creates the account from the password typed twice; later dialogs log in.
TEST_F(UserDialogsTest, FirstStartCreatesTheAdministrator) {
  // The fixture has already added two accounts; both must go, since one remaining account would
  // bring up the ordinary login.
  ASSERT_TRUE(store_->DeleteUser("admin"));
  ASSERT_TRUE(store_->DeleteUser("alice"));
  MessageBoxes boxes;
  {
    CLoginDlg dlg(TestSettings(), *store_, true);
    ASSERT_TRUE(dlg.firstAdmin());
    EXPECT_FALSE(dlg.notice()->isHidden());
    EXPECT_EQ(dlg.nameBox()->currentText(), "admin");
    EXPECT_FALSE(dlg.nameBox()->isEnabled());
    EXPECT_EQ(dlg.okButton()->text(), "创建并登录");
    dlg.passwordBox()->setText("pw1");
    dlg.confirmBox()->setText("pw2");
    // The refused attempt must not create the account, because the second OnOk() in the same
    // dialog still has to do so.
    EXPECT_FALSE(dlg.OnOk());
    EXPECT_EQ(boxes.Take(), "两次密码输入不一致");
    dlg.confirmBox()->setText("pw1");
    ASSERT_TRUE(dlg.OnOk());
  }
  EXPECT_EQ(TestSettings().userName, "admin");
  // The first account gets mask 0, so the administrator starts with nothing withheld.
  EXPECT_EQ(store_->CheckLogin("admin", "pw1"), 0);
  CLoginDlg later(TestSettings(), *store_, false);
  EXPECT_FALSE(later.firstAdmin());
  EXPECT_TRUE(later.notice()->isHidden());
  EXPECT_TRUE(later.nameBox()->isEnabled());
}


TEST_F(UserDialogsTest, UnreachableDatabase) {
  // Making the store does not report the missing folder; the failure shows when an account is
  // looked up.
  UserStore broken("DRIVER=SQLite3;Database=/nonexistent-dir/x.db");
  MessageBoxes boxes;
  CLoginDlg dlg(TestSettings(), broken, false);
  dlg.nameBox()->setEditText("admin");
  dlg.passwordBox()->setText("adminpw");
  EXPECT_FALSE(dlg.OnOk());
  EXPECT_EQ(boxes.Take(), "登录失败，请检查用户名密码!");
  // Uses the working store of the fixture, so the page below runs in an administrator's session
  // and only its own store fails.
  LoginAs("admin", "adminpw");
  CNewUserPage page(TestSettings(), broken);
  page.nameBox()->setText("carol");
  page.OnNameLeft();
  // A name that cannot be looked up counts as taken, so no account is offered on the strength of a
  // failed query.
  EXPECT_EQ(page.statusText()->text(), "X 不可用");
}

}  // namespace
