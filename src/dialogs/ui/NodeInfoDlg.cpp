/*
 * Holds five tab pages over one private record and makes OK all or nothing. Each page is built
 * from record_, and accept sends a scratch copy through the pages; record_ is replaced only when
 * no page refused. So Record() gives the opening values until an OK succeeds.
 */
#include "dialogs/ui/NodeInfoDlg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/ui/NodeInfoPages.h"

namespace corvane {
namespace {

// The read-back order of OK: basic, device, SNMP, SNMP monitor, network
// (by tab index).
constexpr int kReadBackOrder[] = {0, 1, 4, 3, 2};

}  // namespace

CNodeInfoDlg::CNodeInfoDlg(const HOSTINFO& record, bool addMode, AppSettings& settings, QWidget* parent,
                           NodePageFactory snmpPage)
    : QDialog(parent), record_(record) {
  setObjectName("NodeInfoDlg");
  setWindowTitle(QString::fromUtf8(addMode ? kAddNodeDlgTitle : kNodeDlgTitle));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("tabs");
  // Replaced before use, since calling an empty std::function throws.
  if (!snmpPage) snmpPage = SnmpPageFactory();
  // The index is the tab position. The titles below and kReadBackOrder use the same numbers, so
  // moving a page means changing all three.
  pages_[0] = new NodeBasicPage(record_, addMode, settings, tabs_);
  pages_[1] = new NodeDevicePage(record_, settings, tabs_);
  pages_[2] = new NodeNetworkPage(record_, tabs_);
  pages_[3] = new NodeSnmpMonitorPage(record_, tabs_);
  pages_[4] = snmpPage(record_, settings, tabs_);
  const char* titles[] = {"基本信息", "设备信息", "网络监测", "SNMP监测", "SNMP"};
  for (int i = 0; i < 5; ++i) tabs_->addTab(pages_[i], QString::fromUtf8(titles[i]));
  tabs_->setCurrentIndex(0);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  connect(buttons, &QDialogButtonBox::accepted, this, &CNodeInfoDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CNodeInfoDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
  resize(560, 520);
}

// Stops at the first refusal, and what earlier pages wrote goes away with the scratch copy. The
// basic page has to be read first: its ReadBack assigns its whole record, which would undo the
// fields written by any page before it.
bool CNodeInfoDlg::ReadBackPages() {
  HOSTINFO edited = record_;
  for (int index : kReadBackOrder) {
    // A widget that does not derive from NodeDialogPage gives null here and is skipped; it takes
    // no part in OK.
    auto* page = dynamic_cast<NodeDialogPage*>(pages_[index]);
    if (page != nullptr && !page->ReadBack(edited)) return false;
  }
  record_ = edited;
  return true;
}

void CNodeInfoDlg::accept() {
  if (ReadBackPages()) QDialog::accept();
}

}  // namespace corvane
