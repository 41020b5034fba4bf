// The four pages of the node dialog that this folder builds: 基本信息,
// 设备信息, 网络监测, SNMP监测. Each page shows a copy of the record and
// collects its boxes; the rules are dialogs/NodeInfoRules.h.
//
// The basic page of an existing node runs one short lookup thread (name
// resolution and IP location) 50 ms after it opens; the thread touches no
// widget, hands its three texts to the page through a queued call, and is
// joined by the page's destructor.
// UI thread only (except that lookup).
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <thread>

#include "dialogs/NodeInfoRules.h"
#include "dialogs/ui/NodeDialogPage.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTimer;

namespace corvane {

class AppSettings;
class CSmallIconComboBox;

// The lookup the basic page runs on its thread; tests replace it.
using NodeLookup = std::function<LookupLines(const std::string& addressText, int rtt)>;
void SetNodeLookup(NodeLookup lookup);  // empty: resolution and LookupLocation

class NodeBasicPage : public QWidget, public NodeDialogPage {
  Q_OBJECT
 public:
  NodeBasicPage(const HOSTINFO& record, bool addMode, AppSettings& settings, QWidget* parent);
  ~NodeBasicPage() override;
  bool ReadBack(HOSTINFO& record) override;
  bool LookupRunning() const { return lookup_.joinable(); }

 private:
  void OnCustomIconClicked(bool ticked);
  bool ShowCustomIcon();
  void StartLookup();
  void ShowLookup(const LookupLines& lines);

  HOSTINFO record_;
  AppSettings& settings_;
  QLineEdit* name_;
  QLineEdit* addresses_;
  CSmallIconComboBox* icon_;
  QCheckBox* customIcon_;
  QCheckBox* routeTarget_;
  QCheckBox* locked_;
  QLabel* frame_;
  QLineEdit* resolved_;
  QLineEdit* rtt_;
  QLineEdit* location_;
  QPlainTextEdit* status_;
  QTimer* lookupTimer_;
  std::thread lookup_;
};

class NodeDevicePage : public QWidget, public NodeDialogPage {
  Q_OBJECT
 public:
  NodeDevicePage(const HOSTINFO& record, AppSettings& settings, QWidget* parent);
  bool ReadBack(HOSTINFO& record) override;

 private:
  void Browse();
  void ShowPicture();

  HOSTINFO record_;
  AppSettings& settings_;
  QLineEdit* deviceNo_;
  QLineEdit* location_;
  QPlainTextEdit* description_;
  QLineEdit* picture_;
  QLabel* frame_;
};

class NodeNetworkPage : public QWidget, public NodeDialogPage {
  Q_OBJECT
 public:
  NodeNetworkPage(const HOSTINFO& record, QWidget* parent);
  bool ReadBack(HOSTINFO& record) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowAlarmHintColour();

  QRadioButton* icmp_;
  QRadioButton* tcp_;
  QLineEdit* port_;
  QCheckBox* noPing_;
  QCheckBox* noAlarm_;
  QLineEdit* alarm_;
};

class NodeSnmpMonitorPage : public QWidget, public NodeDialogPage {
  Q_OBJECT
 public:
  NodeSnmpMonitorPage(const HOSTINFO& record, QWidget* parent);
  bool ReadBack(HOSTINFO& record) override;

 private:
  struct Group {
    QLineEdit* name;
    QLineEdit* oid;
    QLineEdit* threshold;
    QButtonGroup* cond;
    QLineEdit* value;
  };
  Group groups_[kSnmpMonitorCount];
  QCheckBox* snmpCheck_;
};

}  // namespace corvane
