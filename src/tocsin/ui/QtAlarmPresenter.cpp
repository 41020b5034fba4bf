/*
 * Carries alarms from the calling thread to the window and the sound player on the UI thread.
 * QtAlarmPresenter posts Present and ShowWindow as queued calls to its AlarmUi, which creates the
 * window when first needed and resolves sound paths. An acknowledgement goes the other way: the
 * window calls Acknowledged, which stops the sound and posts the request back to the module for
 * its log line.
 */
#include "tocsin/ui/QtAlarmPresenter.h"

#include <QApplication>
#include <QThread>

#include "foundation/Log.h"
#include "tocsin/ui/AlarmSound.h"
#include "tocsin/ui/AlarmWindow.h"

namespace corvane::tocsin {

AlarmUi::AlarmUi(std::string folder) : folder_(std::move(folder)), sound_(new AlarmSound(this)) {}

// The window has no parent and its callback holds this object, so it is deleted here; sound_ is a
// child and goes with the QObject.
AlarmUi::~AlarmUi() { delete window_.data(); }

void AlarmUi::Show(const AlarmRequest& r) {
  if ((r.channels & kChannelWindow) != 0) {
    // Read before the window is created or shown. An open window that is wide enough keeps the
    // place the user gave it.
    const bool opening = window_.isNull() || !window_->isVisible();
    if (window_.isNull()) window_ = new AlarmWindow([this](const AlarmRequest& seen) { Acknowledged(seen); });
    window_->AddAlarm(r);
    if (opening || window_->NeedsWider()) window_->PlaceOnScreen();
    window_->show();
    window_->raise();
  }
  if (!r.soundFile.empty()) {
    std::string path = r.soundFile;
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    // With folder_ "/opt/app/", "Sound\a.wav" becomes "/opt/app/Sound/a.wav".
    if (path.front() != '/') path = folder_ + path;
    sound_->Play(QString::fromStdString(path), PlayCount(r.playTimes), AlarmKey(r.time, r.text));
  }
}

void AlarmUi::Acknowledged(const AlarmRequest& seen) {
  // The key must be built from the same time and text as in Show, or the sound would not be found.
  sound_->Forget(AlarmKey(seen.time, seen.text));
  Module().Post(seen);  // its "已确认" line
}

int AlarmUi::UnseenCount() const { return window_.isNull() ? 0 : window_->UnseenCount(); }

void AlarmUi::ShowWindow() {
  if (window_.isNull()) window_ = new AlarmWindow([this](const AlarmRequest& seen) { Acknowledged(seen); });
  if (!window_->isVisible()) window_->PlaceOnScreen();
  window_->show();
  window_->raise();
  window_->activateWindow();
  // Activation is up to the window manager, so the count is reset without waiting for it.
  window_->MarkSeen();
}

QtAlarmPresenter::QtAlarmPresenter(const std::string& folder) : ui_(new AlarmUi(folder)) {}

QtAlarmPresenter::~QtAlarmPresenter() { delete ui_.data(); }

void QtAlarmPresenter::Present(const AlarmRequest& request) {
  AlarmUi* ui = ui_.data();
  if (ui == nullptr) return;
  // The lambda holds its own copy of the request. With ui as the context object, Qt discards the
  // call if ui is destroyed before it runs.
  QMetaObject::invokeMethod(
      ui, [ui, request] { ui->Show(request); }, Qt::QueuedConnection);
}

void QtAlarmPresenter::ShowWindow() {
  AlarmUi* ui = ui_.data();
  if (ui == nullptr) return;
  // AlarmModule calls this with its mutex held; posting keeps the widget work outside that lock.
  QMetaObject::invokeMethod(
      ui, [ui] { ui->ShowWindow(); }, Qt::QueuedConnection);
}

int QtAlarmPresenter::UnseenCount() const {
  const AlarmUi* ui = ui_.data();
  return ui == nullptr ? 0 : ui->UnseenCount();
}

std::unique_ptr<AlarmPresenter> MakeQtPresenter(const std::string& folder) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr || QThread::currentThread() != app->thread()) {
    MB_WARNING(false, "Tocsin: 没有界面线程, 告警窗口和声音不可用");
    return nullptr;
  }
  return std::make_unique<QtAlarmPresenter>(folder);
}

}  // namespace corvane::tocsin
