// CNodeInfoDlg: the node dialog ("节点信息", or "添加节点" when it adds a
// node). It edits a private copy of one node record in five tab pages; the
// caller copies the record in, runs the dialog, and after OK takes Record()
// back. The dialog writes nothing to the map.
//
// The fifth tab ("SNMP") is made by a NodePageFactory (NodeDialogPage.h):
// the one given to the constructor, else SnmpPageFactory().
// UI thread only.
#pragma once

#include <QDialog>

#include "dialogs/ui/NodeDialogPage.h"

class QTabWidget;

namespace corvane {

class AppSettings;

class CNodeInfoDlg : public QDialog {
  Q_OBJECT
 public:
  CNodeInfoDlg(const HOSTINFO& record, bool addMode, AppSettings& settings, QWidget* parent = nullptr,
               NodePageFactory snmpPage = {});

  const HOSTINFO& Record() const { return record_; }
  QTabWidget* Tabs() const { return tabs_; }
  // OK's read-back; false when a page refused (the dialog stays open).
  bool ReadBackPages();

 public slots:
  void accept() override;

 private:
  HOSTINFO record_;
  QTabWidget* tabs_;
  QWidget* pages_[5] = {};
};

}  // namespace corvane
