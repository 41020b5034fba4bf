// Datawarden's window "记录管理": the figures of each record table, deleting
// old records (with the count confirmed and an optional export first), the
// automatic pruning's KeepDays and "压缩数据库". The rules are the core's;
// the window owns its database connection. UI thread only.
#pragma once

#include <QMainWindow>

#include "records/OdbcConnection.h"
#include "siblings/common/RecordTables.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace corvane {
class AppSettings;
}

namespace corvane::datawarden {

class DatawardenWindow : public QMainWindow {
  Q_OBJECT
 public:
  DatawardenWindow(AppSettings& settings, const std::string& connectionString, QWidget* parent = nullptr);

  void Refresh();
  void DeleteRecords();
  void SaveKeepDays();
  void Compact();

  QTableWidget* table() const { return stats_; }
  // The cut-off the boxes describe ("Y-m-d H:M:S").
  std::string CutoffOfBoxes() const;
  siblings::RecordTable ChosenTable() const;

 private:
  AppSettings& settings_;
  OdbcConnection db_;
  QTableWidget* stats_;
  QLabel* databaseSize_;
  QComboBox* tableChoice_;
  QRadioButton* byDate_;
  QDateEdit* before_;
  QRadioButton* byDays_;
  QSpinBox* days_;
  QCheckBox* exportFirst_;
  QSpinBox* keepDays_;
};

}  // namespace corvane::datawarden
