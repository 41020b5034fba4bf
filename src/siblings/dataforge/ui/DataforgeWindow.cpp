/*
 * Shows the database settings and lets the user test them, create the tables, migrate the
 * station's rows or save. The constructor builds the widgets, connects them and then fills them
 * from the stored keys through ShowForm. Each action reads the boxes afresh through KeysOfBoxes,
 * so it works on what is on screen and not on what was saved. Actions that change something also
 * pass MayChange. Everything runs on the window's own thread, including connecting and copying.
 */
#include "siblings/dataforge/ui/DataforgeWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include "foundation/AppSettings.h"
#include "records/DbTables.h"
#include "records/LoginState.h"
#include "records/OdbcConnection.h"
#include "siblings/common/SiblingRights.h"
#include "siblings/common/ui/SiblingUi.h"
#include "siblings/dataforge/ConnectionProbe.h"
#include "siblings/dataforge/MigrateRows.h"

namespace corvane::dataforge {

using siblings::Q;
using siblings::S;

DataforgeWindow::DataforgeWindow(AppSettings& settings, std::optional<bool> hasAccounts, QWidget* parent)
    : QMainWindow(parent), settings_(settings), hasAccounts_(hasAccounts) {
  setWindowTitle(QStringLiteral("数据库设置"));
  setObjectName("DataforgeWindow");
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);

  auto* kindBox = new QGroupBox(QStringLiteral("数据库"), central);
  auto* kindRow = new QHBoxLayout(kindBox);
  const QString kindTexts[] = {QStringLiteral("内置数据库 (SQLite)"), QStringLiteral("中心数据库 (PostgreSQL)"),
                               QStringLiteral("ODBC 数据源"), QStringLiteral("其他连接字符串")};
  auto* group = new QButtonGroup(this);
  // The button ids 0 to 3 serve as page index and as DbKind value, so the texts above, the pages
  // below and the enum must keep the same order.
  for (int i = 0; i < 4; ++i) {
    kinds_[i] = new QRadioButton(kindTexts[i], kindBox);
    group->addButton(kinds_[i], i);
    kindRow->addWidget(kinds_[i]);
  }
  layout->addWidget(kindBox);

  pages_ = new QStackedWidget(central);
  // Adds one page to the stack; the order of the calls below decides the index of each page.
  auto page = [&](auto fill) {
    auto* w = new QWidget(pages_);
    auto* form = new QFormLayout(w);
    fill(w, form);
    pages_->addWidget(w);
  };
  page([&](QWidget* w, QFormLayout* f) {
    file_ = new QLineEdit(w);
    f->addRow(QStringLiteral("数据库文件:"), file_);
    f->addRow(new QLabel(QStringLiteral("相对路径以程序目录为准"), w));
  });
  page([&](QWidget* w, QFormLayout* f) {
    server_ = new QLineEdit(w);
    port_ = new QSpinBox(w);
    // The same range KeysFromForm accepts.
    port_->setRange(1, 65535);
    database_ = new QLineEdit(w);
    user_ = new QLineEdit(w);
    f->addRow(QStringLiteral("服务器:"), server_);
    f->addRow(QStringLiteral("端口:"), port_);
    f->addRow(QStringLiteral("数据库名:"), database_);
    f->addRow(QStringLiteral("用户名:"), user_);
  });
  page([&](QWidget* w, QFormLayout* f) {
    dsn_ = new QComboBox(w);
    // Editable, so that a data source missing from the list can still be typed in.
    dsn_->setEditable(true);
    for (const std::string& name : OdbcDataSources()) dsn_->addItem(Q(name));
    f->addRow(QStringLiteral("数据源名称:"), dsn_);
  });
  page([&](QWidget* w, QFormLayout* f) {
    other_ = new QLineEdit(w);
    f->addRow(QStringLiteral("连接字符串:"), other_);
  });
  layout->addWidget(pages_);
  // Stands outside the pages because the three kinds other than the embedded one share it.
  auto* passwordRow = new QFormLayout;
  password_ = new QLineEdit(central);
  password_->setEchoMode(QLineEdit::Password);
  passwordRow->addRow(QStringLiteral("密码:"), password_);
  layout->addLayout(passwordRow);

  connection_ = new QLabel(central);
  connection_->setWordWrap(true);
  connection_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(connection_);
  result_ = new QLabel(central);
  result_->setWordWrap(true);
  layout->addWidget(result_, 1);
  progress_ = new QProgressBar(central);
  progress_->setVisible(false);
  layout->addWidget(progress_);

  auto* buttons = new QHBoxLayout;
  auto* test = new QPushButton(QStringLiteral("测试连接"), central);
  auto* create = new QPushButton(QStringLiteral("创建表"), central);
  auto* migrate = new QPushButton(QStringLiteral("迁移数据"), central);
  auto* save = new QPushButton(QStringLiteral("保存"), central);
  auto* close = new QPushButton(QStringLiteral("关闭"), central);
  buttons->addWidget(test);
  buttons->addWidget(create);
  buttons->addWidget(migrate);
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  setCentralWidget(central);
  resize(720, 480);

  // Emitted for clicks only and not for setChecked, so ShowForm has to set the page and the
  // password box itself.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) {
    pages_->setCurrentIndex(id);
    // The embedded kind, id 0, has no password.
    password_->setEnabled(id != 0);
    UpdateConnectionText();
  });
  for (QLineEdit* box : {file_, server_, database_, user_, password_, other_})
    connect(box, &QLineEdit::textChanged, this, &DataforgeWindow::UpdateConnectionText);
  connect(port_, &QSpinBox::valueChanged, this, &DataforgeWindow::UpdateConnectionText);
  connect(dsn_, &QComboBox::currentTextChanged, this, &DataforgeWindow::UpdateConnectionText);
  connect(test, &QPushButton::clicked, this, &DataforgeWindow::TestConnection);
  connect(create, &QPushButton::clicked, this, &DataforgeWindow::CreateMissingTables);
  connect(migrate, &QPushButton::clicked, this, &DataforgeWindow::Migrate);
  connect(save, &QPushButton::clicked, this, &DataforgeWindow::Save);
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  const LoginState state = LoginStateOf(settings_);
  // Only informs; the buttons stay enabled, and the actions that need the right check it when
  // clicked.
  statusBar()->showMessage(MayChangeDatabase(state, hasAccounts_) ? QStringLiteral("可以修改数据库设置")
                                                                  : Q(std::string(siblings::kAdminOnlySettings)));
  // Comes last, because it fills the boxes and triggers UpdateConnectionText, which needs the
  // widgets and labels to exist.
  ShowForm(FormFromKeys(ReadDbKeys(settings_.programFolder)));
}

void DataforgeWindow::ShowForm(const DbForm& form) {
  const int kind = static_cast<int>(form.kind);
  kinds_[kind]->setChecked(true);
  pages_->setCurrentIndex(kind);
  file_->setText(Q(form.file));
  server_->setText(Q(form.server));
  port_->setValue(form.port);
  database_->setText(Q(form.database));
  user_->setText(Q(form.user));
  password_->setText(Q(form.password));
  password_->setEnabled(kind != 0);
  dsn_->setCurrentText(Q(form.dsnName));
  other_->setText(Q(form.other));
  // Called explicitly because a box whose text stays the same sends no change signal, and neither
  // does choosing the kind above.
  UpdateConnectionText();
}

DbForm DataforgeWindow::FormOfBoxes() const {
  // Reads the boxes of every page, hidden ones included; KeysFromForm then looks only at the
  // fields of the chosen kind. Switching between kinds therefore loses nothing that was typed.
  DbForm form;
  for (int i = 0; i < 4; ++i)
    if (kinds_[i]->isChecked()) form.kind = static_cast<DbKind>(i);
  form.file = S(file_->text().trimmed());
  form.server = S(server_->text().trimmed());
  form.port = port_->value();
  form.database = S(database_->text().trimmed());
  form.user = S(user_->text().trimmed());
  // Not trimmed, unlike the other texts: blanks around a password are reported by KeysFromForm
  // instead of being removed silently.
  form.password = S(password_->text());
  form.dsnName = S(dsn_->currentText().trimmed());
  form.other = S(other_->text().trimmed());
  return form;
}

void DataforgeWindow::UpdateConnectionText() {
  DbKeys keys;
  std::string error;
  // Runs at each keystroke, so an incomplete entry shows its error in the label and opens no
  // dialog.
  if (KeysFromForm(FormOfBoxes(), &keys, &error))
    connection_->setText(QStringLiteral("连接字符串: ") + Q(ShownConnectionString(keys, settings_.programFolder)));
  else
    connection_->setText(QStringLiteral("连接字符串: ") + Q(error));
}

// The variant for the buttons: a bad entry opens a notice, and the caller just returns when it
// gets no keys.
std::optional<DbKeys> DataforgeWindow::KeysOfBoxes() {
  DbKeys keys;
  std::string error;
  if (!KeysFromForm(FormOfBoxes(), &keys, &error)) {
    siblings::ShowNotice(this, error);
    return std::nullopt;
  }
  return keys;
}

bool DataforgeWindow::MayChange() {
  // The login state is read anew at each call, while hasAccounts_ keeps the answer given when the
  // window was opened.
  if (MayChangeDatabase(LoginStateOf(settings_), hasAccounts_)) return true;
  siblings::ShowNotice(this, std::string(siblings::kAdminOnlySettings));
  return false;
}

// Needs no right to change settings, unlike the other actions.
void DataforgeWindow::TestConnection() {
  auto keys = KeysOfBoxes();
  if (!keys) return;
  // The probe blocks the window until it returns, which can take as long as its login timeout.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const ProbeReport report = ProbeConnection(ComposeConnectionString(*keys, settings_.programFolder));
  QApplication::restoreOverrideCursor();
  result_->setText(Q(report.Summary()));
}

void DataforgeWindow::CreateMissingTables() {
  auto keys = KeysOfBoxes();
  // The entries are checked before the rights, and each check shows its own notice, so nothing
  // more is said here.
  if (!keys || !MayChange()) return;
  OdbcConnection db;
  std::string error;
  if (!db.Connect(ComposeConnectionString(*keys, settings_.programFolder))) {
    // Masked because a driver's message can repeat parts of the connection string.
    siblings::ShowFailure(this, "连接失败: " + MaskPassword(db.lastError().text));
    return;
  }
  if (!CreateTables(db, &error)) {
    siblings::ShowFailure(this, "创建表失败: " + error);
    return;
  }
  siblings::ShowNotice(this, "表已创建: PingInfo, SnmpInfo, admin, SmsLog");
}

void DataforgeWindow::Migrate() {
  auto keys = KeysOfBoxes();
  if (!keys || !MayChange()) return;
  const DbForm form = FormOfBoxes();
  // The embedded database is the source of the copy, so it cannot be chosen as the target.
  if (form.kind == DbKind::kEmbedded) {
    siblings::ShowNotice(this, "请先选择要迁移到的中心数据库");
    return;
  }
  // The embedded database of this station: the file of the saved settings
  // when they name one, else the default file.
  DbForm embedded = FormFromKeys(ReadDbKeys(settings_.programFolder));
  // A fresh DbForm carries the default file name, Corvane.db.
  if (embedded.kind != DbKind::kEmbedded) embedded = DbForm{};
  // The values stand for DSN, DBQ and PWD, the same "Default" form KeysFromForm composes for the
  // embedded kind.
  const std::string from =
      ComposeConnectionString({"Default", embedded.file, ""}, settings_.programFolder);
  const std::string to = ComposeConnectionString(*keys, settings_.programFolder);
  OdbcConnection source, target;
  // The target is not tried when the source fails, so an unconnected source is the one whose error
  // is shown below.
  if (!source.Connect(from) || !target.Connect(to)) {
    siblings::ShowFailure(this, "连接失败: " + MaskPassword(
                                                  (source.IsConnected() ? target : source).lastError().text));
    return;
  }
  if (!siblings::AskYesNo(this, "把内置数据库 " + embedded.file + " 的全部记录复制到\n" + MaskPassword(to) +
                                    "\n么?"))
    return;
  MigrateOptions options;
  // Asked before anything is counted. With No, MigrateRows stops at a filled target table before
  // copying; the admin table is the exception.
  options.append = siblings::AskYesNo(this, "目标数据库已有记录时追加么? (选 否: 目标表有记录时停止)");
  progress_->setVisible(true);
  progress_->setValue(0);
  options.progress = [this](const std::string& table, long long done, long long total) {
    // At least 1, because a QProgressBar with a range of 0 to 0 shows a busy indicator instead of
    // a value.
    progress_->setMaximum(static_cast<int>(std::max<long long>(1, total)));
    progress_->setValue(static_cast<int>(done));
    // Qt replaces %v with the current value and %m with the maximum, so the bar reads like
    // "PingInfo 2000 / 5000".
    progress_->setFormat(Q(table) + QStringLiteral(" %v / %m"));
    // The copy runs on this thread, so without this call the bar would not be repainted until the
    // end.
    QApplication::processEvents();
    // Always goes on: a run started from this window is not stopped through the callback.
    return true;
  };
  // MigrateRows checks the rights again by itself, so it is given the login state and hasAccounts_
  // too.
  const MigrateReport report =
      MigrateRows(LoginStateOf(settings_), hasAccounts_, source, target, options);
  progress_->setVisible(false);
  // The summary is shown after a failure as well, with the counts of each table reached so far.
  result_->setText(Q(report.Summary()));
  if (report.ok) siblings::ShowNotice(this, "迁移完成");
  else siblings::ShowFailure(this, report.error);
}

// The one action that writes Config.ini; testing, creating tables and migrating leave the stored
// settings as they are. False means that nothing was saved and the user has been told why.
bool DataforgeWindow::Save() {
  auto keys = KeysOfBoxes();
  if (!keys || !MayChange()) return false;
  std::string error;
  if (!SaveDbKeys(settings_.programFolder, *keys, &error)) {
    siblings::ShowFailure(this, error);
    return false;
  }
  siblings::ShowNotice(this, kSavedNotice);
  return true;
}

}  // namespace corvane::dataforge
