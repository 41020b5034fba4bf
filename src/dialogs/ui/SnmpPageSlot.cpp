// The fifth tab of the node dialog: the SNMP browser page, which takes part
// in the dialog's OK by writing its community and OID file into the record.
#include "dialogs/snmp/ui/SnmpBrowsePage.h"
#include "dialogs/ui/NodeDialogPage.h"

namespace corvane {
namespace {

class SnmpTabPage : public CSnmpBrowsePage, public NodeDialogPage {
 public:
  using CSnmpBrowsePage::CSnmpBrowsePage;
  bool ReadBack(HOSTINFO& record) override {
    Apply(record);
    return true;
  }
};

}  // namespace

NodePageFactory SnmpPageFactory() {
  return [](const HOSTINFO& record, AppSettings& settings, QWidget* parent) {
    return new SnmpTabPage(settings, record, parent);
  };
}

}  // namespace corvane
