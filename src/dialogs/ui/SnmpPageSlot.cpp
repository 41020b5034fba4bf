// The fifth tab of the node dialog. Until the SNMP browser page is linked
// here, a page with the two fields it edits (community, OID file).
#include <QFormLayout>
#include <QLineEdit>
#include <QWidget>

#include "dialogs/ui/NodeDialogPage.h"

namespace corvane {
namespace {

class SnmpFieldsPage : public QWidget, public NodeDialogPage {
 public:
  SnmpFieldsPage(const HOSTINFO& record, QWidget* parent) : QWidget(parent) {
    auto* form = new QFormLayout(this);
    community_ = new QLineEdit(QString::fromStdString(GetText(record.szCommunity)), this);
    community_->setObjectName("community");
    community_->setMaxLength(127);
    oidFile_ = new QLineEdit(QString::fromStdString(GetText(record.szOidFile)), this);
    oidFile_->setObjectName("oidFile");
    oidFile_->setMaxLength(255);
    form->addRow(QStringLiteral("共同体名"), community_);
    form->addRow(QStringLiteral("OID文件"), oidFile_);
  }
  bool ReadBack(HOSTINFO& record) override {
    SetText(record.szCommunity, community_->text().toStdString());
    SetText(record.szOidFile, oidFile_->text().toStdString());
    return true;
  }

 private:
  QLineEdit* community_;
  QLineEdit* oidFile_;
};

}  // namespace

NodePageFactory SnmpPageFactory() {
  return [](const HOSTINFO& record, AppSettings&, QWidget* parent) { return new SnmpFieldsPage(record, parent); };
}

}  // namespace corvane
