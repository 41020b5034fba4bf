/*
 * Builds the three modal dialogs and moves values between their widgets and the service's
 * settings. The options dialog reloads the settings from the file, then opens the mail and test
 * dialogs on the same service, so the three work on one shared NotifySettings and not on copies.
 * Widget contents reach that value in accept() or TakeOver(), and the accept() methods write it to
 * the file. The test dialog also hooks itself into the service for its lifetime, to show events
 * that arrive after a send.
 */
#include "notify/ui/NotifyDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "notify/DataProcess.h"
#include "notify/DialogRules.h"
#include "notify/NotifySettings.h"

namespace corvane::kestrel {
namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string S(const QString& text) { return text.toStdString(); }

// A function-local static is built on first use, so a notice function can be set during static
// initialisation too.
NoticeFunction& Notice() {
  static NoticeFunction notice;
  return notice;
}

QPushButton* Button(const char* text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::fromUtf8(name));
  // Buttons in a QDialog are auto-default otherwise, and Enter in a line edit would press one of
  // them.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// Passing an empty function brings the message box back.
void SetNoticeFunction(NoticeFunction notice) { Notice() = std::move(notice); }

void ShowNotice(QWidget* parent, const QString& text) {
  if (Notice()) {
    Notice()(parent, text);
    return;
  }
  QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, parent);
  box.exec();
}

// ---- mail settings --------------------------------------------------------

MailSettingsDialog::MailSettingsDialog(NotifySettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  // The widgets start with copies of the settings, and edits stay in them until accept(), so
  // cancelling changes nothing.
  setWindowTitle(QStringLiteral("邮件设置"));
  setObjectName(QStringLiteral("MailSettingsDialog"));
  account_ = new QLineEdit(Q(settings.account), this);
  account_->setObjectName(QStringLiteral("account"));
  password_ = new QLineEdit(Q(settings.psw), this);
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  server_ = new QLineEdit(Q(settings.smtpSvr), this);
  server_->setObjectName(QStringLiteral("server"));
  port_ = new QLineEdit(QString::number(settings.smtpPort), this);
  port_->setObjectName(QStringLiteral("port"));
  sender_ = new QLineEdit(Q(settings.mailSender), this);
  sender_->setObjectName(QStringLiteral("sender"));
  auth_ = new QCheckBox(QStringLiteral("发送邮件需要SMTP服务器验证"), this);
  auth_->setObjectName(QStringLiteral("auth"));
  // A nonzero flag shows as checked, and accept() writes back 1 or 0.
  auth_->setChecked(settings.isMailAuth != 0);
  mailLog_ = new QCheckBox(QStringLiteral("记录邮件发送日志"), this);
  mailLog_->setObjectName(QStringLiteral("mailLog"));
  mailLog_->setChecked(settings.isMailLog != 0);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(Button("确定", "ok", this), QDialogButtonBox::AcceptRole);
  buttons->addButton(Button("取消", "cancel", this), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("E-Mail帐号"), account_);
  form->addRow(QStringLiteral("E-Mail密码"), password_);
  form->addRow(QStringLiteral("SMTP服务器"), server_);
  form->addRow(QStringLiteral("SMTP端口"), port_);
  form->addRow(QStringLiteral("发件人"), sender_);
  form->addRow(auth_);
  form->addRow(mailLog_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

// The port is checked before a single field is taken over, so a rejected port leaves the settings
// as they were and the dialog open.
void MailSettingsDialog::accept() {
  bool number = false;
  // Parsing as long long lets an oversized number reach the range check whole. Narrowed to a
  // 32-bit int first, 4294967321 would wrap to 25 and pass as a port.
  const long long port = port_->text().trimmed().toLongLong(&number);
  if (!number || !IsValidSmtpPort(port)) {
    ShowNotice(this, QStringLiteral("请输入一个在 1 和 65535 之间的整数。"));
    port_->setFocus();
    return;
  }
  settings_.account = S(account_->text());
  settings_.psw = S(password_->text());
  settings_.smtpSvr = S(server_->text());
  settings_.smtpPort = static_cast<int>(port);
  settings_.mailSender = S(sender_->text());
  settings_.isMailAuth = auth_->isChecked() ? 1 : 0;
  settings_.isMailLog = mailLog_->isChecked() ? 1 : 0;
  // Writes the whole saved key set, not just the mail fields, from the value the caller passed by
  // reference.
  SaveNotifySettings(settings_);
  QDialog::accept();
}

// ---- test dialog ----------------------------------------------------------

NotifyTestDialog::NotifyTestDialog(CDataProcess& service, const QString& address, QWidget* parent)
    : QDialog(parent), service_(service) {
  setWindowTitle(QStringLiteral("测试"));
  setObjectName(QStringLiteral("NotifyTestDialog"));
  frame_ = new QGroupBox(this);
  address_ = new QLineEdit(address, frame_);
  address_->setObjectName(QStringLiteral("address"));
  sms_ = new QRadioButton(QStringLiteral("短信"), frame_);
  sms_->setObjectName(QStringLiteral("sms"));
  mail_ = new QRadioButton(QStringLiteral("邮件"), frame_);
  mail_->setObjectName(QStringLiteral("mail"));
  // Both radio buttons have frame_ as parent, which makes them exclusive, so Send() need only ask
  // this one.
  sms_->setChecked(true);
  message_ = new QPlainTextEdit(QStringLiteral("测试信息"), frame_);
  message_->setObjectName(QStringLiteral("message"));
  message_->setFixedHeight(90);
  connect(message_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = message_->toPlainText();
    // setPlainText fires textChanged again. A text of 300 characters is cut to 256, and the second
    // pass finds nothing to cut, which ends the recursion.
    if (text.size() > 256) message_->setPlainText(text.left(256));
  });
  output_ = new QPlainTextEdit(this);
  output_->setObjectName(QStringLiteral("output"));
  output_->setReadOnly(true);
  output_->setMinimumHeight(180);
  auto* send = Button("发送", "send", this);
  auto* quit = Button("退出", "quit", this);
  balance_ = Button("查话费", "balance", this);
  balance_->hide();  // kept for the balance query, never shown
  connect(send, &QPushButton::clicked, this, &NotifyTestDialog::Send);
  connect(quit, &QPushButton::clicked, this, &QDialog::reject);
  connect(balance_, &QPushButton::clicked, this, &NotifyTestDialog::QueryBalance);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("接收地址"), frame_));
  top->addWidget(address_, 1);
  top->addWidget(sms_);
  top->addWidget(mail_);
  auto* framed = new QVBoxLayout(frame_);
  framed->addLayout(top);
  framed->addWidget(message_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(balance_);
  buttons->addWidget(send);
  buttons->addWidget(quit);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame_);
  layout->addWidget(output_, 1);
  layout->addLayout(buttons);
  // Whether output_ is hidden is the form's state; hiding it before the resize keeps its height
  // out of sizeHint().
  output_->hide();  // the small form
  resize(460, sizeHint().height());

  // Results arrive on any thread; they are queued onto ours.
  QPointer<NotifyTestDialog> self(this);
  // The call is posted to qApp and looks at the dialog only once it runs on the GUI thread. The
  // dialog may be gone by then, in which case the QPointer is null and the event is dropped.
  service_.SetTestWindow([self](int wParam, long lParam) {
    QMetaObject::invokeMethod(
        qApp,
        [self, wParam, lParam] {
          if (self) self->OnNotifyEvent(wParam, lParam);
        },
        Qt::QueuedConnection);
  });
}

NotifyTestDialog::~NotifyTestDialog() { service_.SetTestWindow({}); }

// isHidden() reflects the explicit hide or show of the edit; isVisible() would also be false while
// the dialog itself is not on screen.
bool NotifyTestDialog::IsLargeForm() const { return !output_->isHidden(); }
QString NotifyTestDialog::Output() const { return output_->toPlainText(); }

void NotifyTestDialog::SetLargeForm(bool large) {
  if (large == IsLargeForm()) return;
  output_->setVisible(large);
  // Runs after the visibility change so that sizeHint() counts or omits the output area; the width
  // the user chose is kept.
  resize(width(), sizeHint().height());
}

void NotifyTestDialog::Append(const std::string& text) {
  // The edit keeps line feeds; the protocol's CR LF become one break each.
  QString t = Q(text);
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // insertPlainText writes at the cursor, which the user may have moved by clicking, so it goes to
  // the end first. Moving it again afterwards scrolls the new text into view.
  output_->moveCursor(QTextCursor::End);
  output_->insertPlainText(t);
  output_->moveCursor(QTextCursor::End);
}

void NotifyTestDialog::Send() {
  // Results build up below each other until the next send clears them here.
  output_->clear();
  const TestSendOutcome out =
      RunTestSend(service_, S(address_->text()), S(message_->toPlainText()), sms_->isChecked());
  // A notice ends the send with the output left empty and the form size unchanged.
  if (!out.notice.empty()) {
    ShowNotice(this, Q(out.notice));
    return;
  }
  SetLargeForm(out.largeForm);
  Append(out.output);
}

// Puts the carrier's query into the visible fields and sends it along the normal path, so it
// replaces whatever address and message were there.
void NotifyTestDialog::QueryBalance() {
  const BalanceQuery q = BalanceQueryOf(service_.settings().carrierCode);
  address_->setText(Q(q.address));
  message_->setPlainText(Q(q.message));
  sms_->setChecked(true);
  Send();
}

void NotifyTestDialog::OnNotifyEvent(int wParam, long lParam) {
  Append(NotifyEventText(wParam, lParam, service_.lastReceived()));
  // An event can come while the form is small, and its text would stay out of sight without this.
  if (!IsLargeForm()) SetLargeForm(true);
}

// ---- settings dialog ------------------------------------------------------

NotifyOptionsDialog::NotifyOptionsDialog(CDataProcess& service, QWidget* parent)
    : QDialog(parent), service_(service) {
  setWindowTitle(QStringLiteral("通知接口设置"));
  setObjectName(QStringLiteral("NotifyOptionsDialog"));
  // The settings as the file holds them now; the carrier Start chose stays.
  NotifySettings& s = service_.settings();
  // LoadNotifySettings leaves carrierCode empty, so the assignment below would wipe it. Since s
  // refers to the service's own settings, other values not yet saved are replaced by those in the
  // file.
  const std::string carrier = s.carrierCode;
  s = LoadNotifySettings(s.hostFolder);
  s.carrierCode = carrier;
  service_.LoadModemLibrary();

  address_ = new QLineEdit(this);
  address_->setObjectName(QStringLiteral("address"));
  // The filter lets the dialog see the edit's FocusIn without a subclass of QLineEdit.
  address_->installEventFilter(this);
  record_ = new QCheckBox(QStringLiteral("把发送的短信记录到数据库"), this);
  record_->setObjectName(QStringLiteral("recordSms"));
  record_->setChecked(s.isRecordSmsToDB != 0);
  if (s.alertAddress.empty()) {
    ShowHint();
  } else {
    address_->setText(Q(s.alertAddress));
  }
  auto* ok = Button("确定", "ok", this);
  auto* smsSettings = Button("短信设置", "smsSettings", this);
  auto* mailSettings = Button("邮件设置", "mailSettings", this);
  auto* test = Button("测试", "test", this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(smsSettings, &QPushButton::clicked, this, [this] { service_.OpenModemSettings(); });
  connect(mailSettings, &QPushButton::clicked, this, &NotifyOptionsDialog::OpenMailSettings);
  connect(test, &QPushButton::clicked, this, &NotifyOptionsDialog::OpenTest);

  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("通知地址"), this));
  row->addWidget(address_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(smsSettings);
  buttons->addWidget(mailSettings);
  buttons->addWidget(test);
  buttons->addStretch();
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(record_);
  layout->addLayout(buttons);
  resize(520, sizeHint().height());
  ok->setDefault(true);
  ok->setFocus();  // the hint stays until the address edit is entered
}

// The hint is real text in the edit and not a Qt placeholder, so code that reads the address has
// to allow for it, as OpenTest does with IsAddressHint.
void NotifyOptionsDialog::ShowHint() {
  address_->setText(QString::fromUtf8(kAddressHint));
  address_->setCursorPosition(0);
  QPalette palette = address_->palette();
  palette.setColor(QPalette::Text, QColor(195, 195, 195));
  address_->setPalette(palette);
}

bool NotifyOptionsDialog::eventFilter(QObject* watched, QEvent* event) {
  // Comparing the text as well as the event keeps an address the user typed from being cleared on
  // a later focus.
  if (watched == address_ && event->type() == QEvent::FocusIn && IsAddressHint(S(address_->text()))) {
    address_->clear();
    // An empty palette drops the grey set by ShowHint, so typed text appears in the normal colour.
    address_->setPalette(QPalette());
  }
  // The event is passed on, so the edit still receives its focus.
  return QDialog::eventFilter(watched, event);
}

// Changes the service's settings in memory only; accept() saves them afterwards, while OpenTest()
// does not.
void NotifyOptionsDialog::TakeOver() {
  NotifySettings& s = service_.settings();
  s.alertAddress = CleanAlertAddress(S(address_->text()));
  s.isRecordSmsToDB = record_->isChecked() ? 1 : 0;
}

void NotifyOptionsDialog::accept() {
  TakeOver();
  // Shows the address as CleanAlertAddress left it, which is also what gets saved.
  address_->setText(Q(service_.settings().alertAddress));
  SaveNotifySettings(service_.settings());
  // Start is called when SMS is switched on and the modem is not open yet, so an open modem is
  // left running.
  if (service_.settings().isSms && !service_.modemOpen()) service_.Start();
  QDialog::accept();
}

void NotifyOptionsDialog::OpenMailSettings() {
  // The mail dialog's accept() saves the service's whole settings, but the address and check box
  // edited here are not taken over first.
  MailSettingsDialog dialog(service_.settings(), this);
  dialog.exec();
}

void NotifyOptionsDialog::OpenTest() {
  // Takes the current input over first, so the test works with what the dialog shows.
  TakeOver();
  if (service_.settings().isSms && !service_.modemOpen()) service_.Start();
  const QString text = address_->text();
  // The hint is no address, so the test dialog starts with an empty field in its place.
  NotifyTestDialog dialog(service_, IsAddressHint(S(text)) ? QString() : text, this);
  dialog.exec();
}

}  // namespace corvane::kestrel
