// Kestrel's dialogs (Qt Widgets): settings "通知接口设置", mail settings
// "邮件设置" and the test dialog "测试". They show the service and its
// settings and turn input into core calls (notify/DialogRules.h).
//
// Threads: all three run modally on the host's Qt thread. Send results and
// received SMS reach the test dialog only as calls queued onto that thread
// (CDataProcess::SetTestWindow); the dialog clears the hook when it goes.
#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace corvane::kestrel {

class CDataProcess;
struct NotifySettings;

// The box "提示" with the information icon; tests replace it.
using NoticeFunction = std::function<void(QWidget* parent, const QString& text)>;
void SetNoticeFunction(NoticeFunction notice);
void ShowNotice(QWidget* parent, const QString& text);

class MailSettingsDialog : public QDialog {
 public:
  MailSettingsDialog(NotifySettings& settings, QWidget* parent = nullptr);
  void accept() override;

 private:
  NotifySettings& settings_;
  QLineEdit* account_;
  QLineEdit* password_;
  QLineEdit* server_;
  QLineEdit* port_;
  QLineEdit* sender_;
  QCheckBox* auth_;
  QCheckBox* mailLog_;
};

class NotifyTestDialog : public QDialog {
 public:
  NotifyTestDialog(CDataProcess& service, const QString& address, QWidget* parent = nullptr);
  ~NotifyTestDialog() override;
  void Send();
  void QueryBalance();
  bool IsLargeForm() const;
  QString Output() const;

 private:
  void SetLargeForm(bool large);
  void Append(const std::string& text);
  void OnNotifyEvent(int wParam, long lParam);

  CDataProcess& service_;
  QLineEdit* address_;
  QRadioButton* sms_;
  QRadioButton* mail_;
  QPlainTextEdit* message_;
  QPlainTextEdit* output_;
  QGroupBox* frame_;
  QPushButton* balance_;
};

class NotifyOptionsDialog : public QDialog {
 public:
  explicit NotifyOptionsDialog(CDataProcess& service, QWidget* parent = nullptr);
  void accept() override;
  void OpenMailSettings();
  void OpenTest();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TakeOver();
  void ShowHint();

  CDataProcess& service_;
  QLineEdit* address_;
  QCheckBox* record_;
};

}  // namespace corvane::kestrel
