// The alarm window: a non-modal list of alarms, newest first (time, kind,
// title, map, text), each row coloured by its kind; "确认" acknowledges the
// selected rows (greyed and kept), "清除" empties the list. It opens wholly
// on the screen of the program's main window, wide enough for the newest
// rows' text. UI thread only.
#pragma once

#include <QSize>
#include <QWidget>

#include <functional>

class QTreeWidget;

namespace corvane::tocsin {

struct AlarmRequest;

class AlarmWindow : public QWidget {
  Q_OBJECT
 public:
  // `acknowledged` gets each alarm the user acknowledges (its log line).
  explicit AlarmWindow(std::function<void(const AlarmRequest&)> acknowledged = {}, QWidget* parent = nullptr);
  void AddAlarm(const AlarmRequest& request);
  int AlarmCount() const;
  QTreeWidget* list() const { return list_; }
  // "确认" on the selected rows.
  void AcknowledgeSelected();
  bool IsAcknowledged(int row) const;
  // Sizes the columns and the window to the newest rows and puts it wholly
  // on the screen of the main window (else the primary screen).
  void PlaceOnScreen();
  // A newer row's text is wider than the window.
  bool NeedsWider() const;
  // Rows added since the window was last active or reopened.
  int UnseenCount() const { return unseen_; }
  void MarkSeen() { unseen_ = 0; }

 protected:
  bool event(QEvent* event) override;  // activation marks the rows seen

 private:
  QSize WantedSize() const;  // the columns already fitted
  QTreeWidget* list_;
  int unseen_ = 0;
  std::function<void(const AlarmRequest&)> acknowledged_;
};

}  // namespace corvane::tocsin
