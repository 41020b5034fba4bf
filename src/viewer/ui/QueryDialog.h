// "记录查看": the viewer's one dialog. It shows the form of QueryForm.h and
// hands every decision to the core; it owns the database connection for
// its life. UI thread only.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "records/OdbcConnection.h"
#include "viewer/QueryForm.h"
#include "viewer/ViewerSettings.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace corvane::histora {

class QueryDialog : public QDialog {
  Q_OBJECT
 public:
  QueryDialog(ViewerSettings& settings, std::string programFolder, const StartRequest& start,
              QWidget* parent = nullptr);
  ~QueryDialog() override;

  // Opens the database, fills the host list, recreates ~Temp (done once,
  // from the program before exec()).
  void Initialise();
  // The form as the controls hold it now.
  QueryForm Form() const;
  QueryMode Mode() const;
  void SelectMode(QueryMode mode);

  // Message boxes go through here so that tests can answer them.
  virtual bool Ask(const QString& caption, const QString& text, bool warningIcon);
  virtual void Tell(const QString& caption, const QString& text);
  // Opens a written page (xdg-open).
  virtual void OpenPage(const std::string& path);

 private:
  void Build();
  void ApplyMode();
  void Run();
  void Clear();
  void ExportToggled(bool on);

  ViewerSettings& settings_;
  const std::string folder_;
  OdbcConnection db_;
  Dialect dialect_ = Dialect::kSqlite;
  std::string sheetPath_;

  QComboBox* host_ = nullptr;
  QDateEdit* startDate_ = nullptr;
  QTimeEdit* startTime_ = nullptr;
  QDateEdit* endDate_ = nullptr;
  QTimeEdit* endTime_ = nullptr;
  QLabel* endLabel_ = nullptr;
  QLabel* limitLabel_ = nullptr;
  QLabel* unitLabel_ = nullptr;
  QSpinBox* limit_ = nullptr;
  QButtonGroup* modes_ = nullptr;
  QRadioButton* snmpRadio_ = nullptr;
  QLabel* workLabel_ = nullptr;
  QTimeEdit* workStart_ = nullptr;
  QTimeEdit* workEnd_ = nullptr;
  QCheckBox* allHosts_ = nullptr;
  QCheckBox* export_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace corvane::histora
