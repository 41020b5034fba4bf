#include "dialogs/snmp/ui/SnmpBrowsePage.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include "dialogs/snmp/ui/AddOidDlg.h"
#include "dialogs/snmp/ui/SnmpSetDlg.h"
#include "foundation/AppSettings.h"
#include "map/ui/view/FileDialogs.h"

namespace corvane {
namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

CSnmpBrowsePage::CSnmpBrowsePage(AppSettings& settings, const HOSTINFO& node, QWidget* parent)
    : QWidget(parent), settings_(settings) {
  const std::string address = AddrCount(node) > 0 ? GetText(node.addr[0].szAddr) : std::string();
  QPointer<CSnmpBrowsePage> self(this);
  browser_ = std::make_unique<SnmpBrowser>(
      address,
      [self](std::function<void()> task) {
        // From the reply thread: run on this page's thread, dropped when the page is gone.
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, task = std::move(task)] {
              if (!self) return;
              task();
              self->Refresh();
            },
            Qt::QueuedConnection);
      },
      settings.SnmpPort);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("OID文件:", this), 0, 0);
  path_ = new QLineEdit(this);
  path_->setObjectName("oidFile");
  path_->setMaxLength(255);
  path_->setReadOnly(true);
  grid->addWidget(path_, 0, 1);
  browse_ = new QPushButton("浏览", this);
  add_ = new QPushButton("添加", this);
  grid->addWidget(browse_, 0, 2);
  grid->addWidget(add_, 0, 3);
  grid->addWidget(new QLabel("共同体:", this), 1, 0);
  community_ = new QLineEdit(this);
  community_->setObjectName("community");
  community_->setMaxLength(127);
  grid->addWidget(community_, 1, 1);
  get_ = new QPushButton("GET", this);
  set_ = new QPushButton("SET", this);
  grid->addWidget(get_, 1, 2);
  grid->addWidget(set_, 1, 3);
  log_ = new QPlainTextEdit(this);
  log_->setReadOnly(true);
  grid->addWidget(log_, 2, 0, 1, 4);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(2, 1);

  connect(browse_, &QPushButton::clicked, this, &CSnmpBrowsePage::OnBrowse);
  connect(add_, &QPushButton::clicked, this, &CSnmpBrowsePage::OnAdd);
  connect(get_, &QPushButton::clicked, this, &CSnmpBrowsePage::OnGet);
  connect(set_, &QPushButton::clicked, this, &CSnmpBrowsePage::OnSet);
  connect(community_, &QLineEdit::textEdited, this,
          [this](const QString& text) { browser_->SetCommunity(text.toStdString()); });

  browser_->Open(GetText(node.szCommunity), GetText(node.szOidFile));
  community_->setText(Q(browser_->Community()));
  Refresh();
}

CSnmpBrowsePage::~CSnmpBrowsePage() = default;

// The path box is read-only and gets its text in Refresh alone, so the record receives the
// browser's OID file as last shown.
void CSnmpBrowsePage::Apply(HOSTINFO& node) const {
  SetText(node.szCommunity, community_->text().toStdString());
  SetText(node.szOidFile, path_->text().toStdString());
}

void CSnmpBrowsePage::Refresh() {
  path_->setText(Q(browser_->OidFile()));
  QString text = Q(browser_->Log());
  text.replace("\r\n", "\n");
  log_->setPlainText(text);
  // The scroll range is that of the new text only after setPlainText, so the jump to the end has
  // to follow it.
  log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
  get_->setEnabled(browser_->GetEnabled());
  set_->setEnabled(browser_->SetEnabled());
}

void CSnmpBrowsePage::Notify(const BrowserNotice& notice) {
  QMessageBox box(notice.stop ? QMessageBox::Critical : QMessageBox::Information, "提示", Q(notice.text),
                  QMessageBox::Ok, this);
  box.exec();
}

void CSnmpBrowsePage::OnBrowse() {
  const QString chosen = ChooseFileToOpen(this, "浏览", path_->text(), "Oid Files(*.oid)");
  if (chosen.isEmpty()) return;
  browser_->LoadList(chosen.toStdString());
  Refresh();
}

void CSnmpBrowsePage::OnAdd() {
  // An accepted dialog's file is loaded even when its path equals the current one, so the list is
  // read anew.
  CAddOidDlg dialog(browser_->OidFile(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  browser_->LoadList(dialog.OidFile());
  Refresh();
}

void CSnmpBrowsePage::OnGet() {
  // textEdited stays silent for text set by code, so the box is pushed again before the request.
  browser_->SetCommunity(community_->text().toStdString());
  if (auto notice = browser_->Get()) Notify(*notice);
  Refresh();
}

void CSnmpBrowsePage::OnSet() {
  browser_->SetCommunity(community_->text().toStdString());
  // A notice means that the SET did not begin, so FinishSet is not called. Otherwise each way out
  // of the dialog reaches FinishSet once, with the OID and value pair after OK and with nullopt
  // after a cancel.
  if (auto notice = browser_->BeginSet()) {
    Notify(*notice);
    return;
  }
  // Shows the state BeginSet left behind while the dialog is open; the call at the end shows what
  // FinishSet made of it.
  Refresh();
  CSnmpSetDlg dialog(settings_, this);
  if (dialog.exec() == QDialog::Accepted)
    browser_->FinishSet(std::make_pair(dialog.Oid(), dialog.Value()));
  else
    browser_->FinishSet(std::nullopt);
  Refresh();
}

}  // namespace corvane
