// Full build: the settings dialog "短信设置", report message boxes, and the
// delivery of received messages on the host's Qt thread.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "modem/ModemSettingsForm.h"
#include "modem/ModemUi.h"

namespace corvane::gannet {
namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// True on the thread of a QApplication, where widgets may be shown.
bool OnGuiThread() {
  // qobject_cast gives null both without an application object and for a plain QCoreApplication,
  // so a console program gets false here.
  return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Queues TimerProc calls onto the thread that made it. Deleting the target
// drops calls still queued, so none runs after CloseSms.
class QtPoster : public DeliveryPoster {
 public:
  // A QObject belongs to the thread that creates it, and this decides where the posted calls run.
  QtPoster() : target_(new QObject) {}
  ~QtPoster() override {
    if (!target_) return;
    // An object may be deleted directly only on its own thread; from another one deleteLater
    // leaves it to the owner's event loop.
    if (target_->thread() == QThread::currentThread())
      delete target_.data();
    else
      target_->deleteLater();
  }
  void Post(std::function<void()> call) override {
    // The queued connection is asked for explicitly, so the call waits for the event loop even
    // when Post runs on the target's own thread.
    QMetaObject::invokeMethod(target_.data(), std::move(call), Qt::QueuedConnection);
  }

 private:
  QPointer<QObject> target_;
};

void AddChoices(QComboBox* box, const std::vector<std::string>& items, const std::string& current) {
  box->setEditable(true);  // typed text is taken as well
  for (const auto& item : items) box->addItem(Q(item));
  // Must follow setEditable: only an editable box shows a text that is not among its items, such
  // as a saved device path.
  box->setCurrentText(Q(current));
}

}  // namespace

void InstallModemUi(SmsModem& modem) {
  SetModemBoxHook([](const std::string& text) {
    if (OnGuiThread()) {
      QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), Q(text), QMessageBox::Ok);
      box.exec();
    } else {
      // Reports can come from other threads or from programs without widgets, where a message box
      // is not possible.
      std::fprintf(stderr, "提示: %s\n", text.c_str());
    }
  });
  modem.SetPosterFactory([]() -> std::unique_ptr<DeliveryPoster> {
    // Queued calls need an event loop on the calling thread, so a poster is made only on the
    // application's thread; a plain QCoreApplication is enough here. With null, DeliveryLoop calls
    // TimerProc itself.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
      return nullptr;
    return std::make_unique<QtPoster>();
  });
}

bool ShowModemSettings(ModemSettings& settings, const std::string& folder) {
  if (!OnGuiThread()) {
    MODEM_LOG("短信设置对话框需要图形界面");
    return false;
  }
  // The dialog edits this form, and settings are changed only through ApplyModemSettingsForm after
  // the user accepts.
  ModemSettingsForm form = FormOf(settings);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("短信设置"));
  dialog.setObjectName(QStringLiteral("ModemSettingsDialog"));
  // Widgets made with new belong to the dialog, which deletes them when it goes out of scope.
  auto* port = new QComboBox(&dialog);
  port->setObjectName(QStringLiteral("port"));
  AddChoices(port, ModemPortChoices(), form.COM);
  auto* rate = new QComboBox(&dialog);
  rate->setObjectName(QStringLiteral("rate"));
  AddChoices(rate, ModemRateChoices(), form.RATE);
  auto* smsc = new QLineEdit(Q(form.SMSC), &dialog);
  smsc->setObjectName(QStringLiteral("smsc"));
  // Shown for information only: the number is read from the modem by IniSms and is not taken back
  // from this field.
  smsc->setReadOnly(true);
  auto* record = new QCheckBox(QStringLiteral("记录发送短信日志"), &dialog);
  record->setObjectName(QStringLiteral("recordSms"));
  record->setChecked(form.RecordSms);
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("串口号"), port);
  fields->addRow(QStringLiteral("波特率"), rate);
  fields->addRow(QStringLiteral("短信中心号码"), smsc);
  fields->addRow(record);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(fields);
  layout->addWidget(buttons);

  if (dialog.exec() != QDialog::Accepted) return false;
  form.COM = port->currentText().trimmed().toStdString();
  form.RATE = rate->currentText().trimmed().toStdString();
  form.RecordSms = record->isChecked();
  // The restart notice appears only when a change is reported; the function returns true for an
  // accepted dialog either way.
  if (ApplyModemSettingsForm(settings, form, folder)) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("设置发生了改变，请重起软件以使设置生效!"), QMessageBox::Ok);
    box.exec();
  }
  return true;
}

}  // namespace corvane::gannet
