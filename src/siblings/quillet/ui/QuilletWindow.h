// Quillet's window "短信记录": the filter row, one page of SmsLog rows, the
// page buttons, the exports of the shown rows and "重发" for a failed one.
// The listing and the resend rules are the core's (SmsLogQuery, SmsResend);
// the window owns its database connection. A resend runs "mbtool notify
// send" beside the program: Kestrel and its modem driver are loaded in that
// process, never in this one (the driver brings Qt objects of its own,
// which outlive its unloading in a Qt program). UI thread only.
#pragma once

#include <QMainWindow>
#include <memory>
#include <vector>

#include "records/OdbcConnection.h"
#include "siblings/quillet/SmsLogQuery.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace corvane {
class AppSettings;
}

namespace corvane::quillet {

class QuilletWindow : public QMainWindow {
  Q_OBJECT
 public:
  QuilletWindow(AppSettings& settings, const std::string& connectionString, QWidget* parent = nullptr);
  ~QuilletWindow() override;

  void Query();  // "查询": the first page of the filter
  void NextPage();
  void PreviousPage();
  void Export();
  void ResendSelected();

  QTableWidget* table() const { return table_; }
  const std::vector<SmsRow>& rows() const { return rows_; }
  // The filter the boxes describe.
  SmsFilter FilterOfBoxes() const;

 private:
  void ShowPage();
  bool SendThroughMbtool(const std::string& text, int type, std::string* reason);

  AppSettings& settings_;
  OdbcConnection db_;
  SmsFilter filter_;
  long long total_ = 0;
  std::vector<SmsRow> rows_;

  QCheckBox* useFrom_;
  QDateTimeEdit* from_;
  QCheckBox* useTo_;
  QDateTimeEdit* to_;
  QLineEdit* receiver_;
  QComboBox* status_;
  QLineEdit* search_;
  QTableWidget* table_;
  QLabel* page_;
  QPushButton* previous_;
  QPushButton* next_;
  QPushButton* resend_;
};

inline constexpr int kRowsPerPage = 100;

}  // namespace corvane::quillet
