// CSnmpBrowsePage: the SNMP page of the node dialog (its fifth tab). It
// shows an SnmpBrowser (dialogs/snmp/SnmpBrowser.h) and turns the buttons
// into its calls; answers come back through a queued call on this page.
//
// Threads: UI thread only. The page owns its browser; destroying the page
// ends the browser's session, and answers queued for it are dropped with it.
#pragma once

#include <QWidget>
#include <memory>

#include "dialogs/snmp/SnmpBrowser.h"
#include "map/NodeRecords.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvane {

class AppSettings;

class CSnmpBrowsePage : public QWidget {
  Q_OBJECT
 public:
  // Shows `node`'s community and OID file; requests go to its first address
  // on the agents' port of the settings ([Options_Snmp] SnmpPort).
  CSnmpBrowsePage(AppSettings& settings, const HOSTINFO& node, QWidget* parent = nullptr);
  ~CSnmpBrowsePage() override;

  // OK of the node dialog: the community and OID file boxes into the record.
  void Apply(HOSTINFO& node) const;

  SnmpBrowser& Browser() { return *browser_; }
  QPlainTextEdit* LogBox() const { return log_; }

 private:
  void OnBrowse();
  void OnAdd();
  void OnGet();
  void OnSet();
  void Notify(const BrowserNotice& notice);
  void Refresh();

  AppSettings& settings_;
  std::unique_ptr<SnmpBrowser> browser_;
  QLineEdit* path_ = nullptr;
  QLineEdit* community_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* get_ = nullptr;
  QPushButton* set_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
};

}  // namespace corvane
