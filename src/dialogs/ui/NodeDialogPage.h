// The pages of the node dialog as the dialog sees them, and the slot of its
// fifth tab ("SNMP"): a factory that makes that page's widget. A page widget
// that also derives from NodeDialogPage takes part in OK: ReadBack copies
// its fields into the dialog's record, or refuses (false) and keeps the
// dialog open.
// UI thread only.
#pragma once

#include <functional>

#include "map/NodeRecords.h"

class QWidget;

namespace corvane {

class AppSettings;

class NodeDialogPage {
 public:
  virtual ~NodeDialogPage() = default;
  virtual bool ReadBack(HOSTINFO& record) = 0;
};

// Makes the fifth page on a copy of the record; the dialog owns the widget.
using NodePageFactory = std::function<QWidget*(const HOSTINFO& record, AppSettings& settings, QWidget* parent)>;

// The SNMP page the dialog uses when it is given none (SnmpPageSlot.cpp).
NodePageFactory SnmpPageFactory();

}  // namespace corvane
