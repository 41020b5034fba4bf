// COptionsDlg: the options dialog ("选项设置"), six tab pages over the
// program's AppSettings. The boxes open on the settings; OK reads every page
// back in the rules' order (dialogs/OptionsRules.h) and, when none refuses,
// saves the settings and closes; the caller then sends the reschedule to
// every map view. "播放" tests a sound through `alarms` (may be null).
// UI thread only.
#pragma once

#include <QDialog>
#include <map>
#include <string>

#include "dialogs/OptionsRules.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace corvane {

class COptionsDlg : public QDialog {
  Q_OBJECT
 public:
  COptionsDlg(AppSettings& settings, AlarmModule* alarms, QWidget* parent = nullptr);

  QTabWidget* Tabs() const { return tabs_; }
  // The boxes as they stand.
  OptionsForm Form() const;

 public slots:
  void accept() override;

 private:
  QWidget* MakePage(OptionsPage page);
  void UpdateAlarmBoxes(const char* clicked);

  AppSettings& settings_;
  AlarmModule* alarms_;
  QTabWidget* tabs_;
  std::map<std::string, QLineEdit*> edits_;
  std::map<std::string, QCheckBox*> checks_;
  QRadioButton* icon32_ = nullptr;
  QRadioButton* icon48_ = nullptr;
  QCheckBox* alertBoxes_[4] = {};
};

}  // namespace corvane
