// The alarm window: a non-modal list of alarms, newest first (time, title,
// map, text), with a button that clears it. UI thread only.
#pragma once

#include <QWidget>

class QTreeWidget;

namespace corvane::tocsin {

struct AlarmRequest;

class AlarmWindow : public QWidget {
  Q_OBJECT
 public:
  explicit AlarmWindow(QWidget* parent = nullptr);
  void AddAlarm(const AlarmRequest& request);
  int AlarmCount() const;

 private:
  QTreeWidget* list_;
};

}  // namespace corvane::tocsin
