// Dataforge's window "数据库设置": the choice of the database every program
// of the suite uses, the resulting connection string (password masked),
// "测试连接", "创建表", "迁移数据" and "保存". The rules are the core's (DbForm,
// ConnectionProbe, MigrateRows); the window only holds the boxes.
// UI thread only.
#pragma once

#include <QMainWindow>
#include <optional>

#include "siblings/dataforge/DbForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace corvane {
class AppSettings;
}

namespace corvane::dataforge {

class DataforgeWindow : public QMainWindow {
  Q_OBJECT
 public:
  DataforgeWindow(AppSettings& settings, std::optional<bool> hasAccounts, QWidget* parent = nullptr);

  DbForm FormOfBoxes() const;
  void ShowForm(const DbForm& form);
  void TestConnection();
  void CreateMissingTables();
  void Migrate();
  bool Save();

  QLabel* connectionText() const { return connection_; }
  QLabel* resultText() const { return result_; }

 private:
  void UpdateConnectionText();
  // The keys of the boxes, or nullopt after telling the user what is wrong.
  std::optional<DbKeys> KeysOfBoxes();
  bool MayChange();

  AppSettings& settings_;
  std::optional<bool> hasAccounts_;
  QRadioButton* kinds_[4];
  QStackedWidget* pages_;
  QLineEdit* file_;
  QLineEdit* server_;
  QSpinBox* port_;
  QLineEdit* database_;
  QLineEdit* user_;
  QLineEdit* password_;
  QComboBox* dsn_;
  QLineEdit* other_;
  QLabel* connection_;
  QLabel* result_;
  QProgressBar* progress_;
};

}  // namespace corvane::dataforge
