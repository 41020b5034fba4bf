// The Qt side of the module: the alarm window and the sounds, owned by one
// object that lives on the application's thread. Present posts there.
//
// Threads: constructed and destroyed on the UI thread (AlarmCreate and
// AlarmClose); Present is called from any thread and only posts a queued call.
#pragma once

#include <QObject>
#include <QPointer>
#include <string>

#include "tocsin/TocsinModule.h"

namespace corvane::tocsin {

class AlarmSound;
class AlarmWindow;

class AlarmUi : public QObject {
  Q_OBJECT
 public:
  explicit AlarmUi(std::string folder);
  ~AlarmUi() override;
  void Show(const AlarmRequest& request);
  void ShowWindow();
  int UnseenCount() const;

 private:
  void Acknowledged(const AlarmRequest& seen);  // its sound stops, the log gets a line
  std::string folder_;
  AlarmSound* sound_;
  QPointer<AlarmWindow> window_;
};

class QtAlarmPresenter : public AlarmPresenter {
 public:
  explicit QtAlarmPresenter(const std::string& folder);
  ~QtAlarmPresenter() override;
  void Present(const AlarmRequest& request) override;
  void ShowWindow() override;
  int UnseenCount() const override;  // the UI thread only

 private:
  QPointer<AlarmUi> ui_;
};

// A presenter when this process runs a Qt widget application, else null
// (logged: the module then only logs and notifies).
std::unique_ptr<AlarmPresenter> MakeQtPresenter(const std::string& folder);

}  // namespace corvane::tocsin
