// Shows a message of the login and management rules: "提示" with the
// information icon, "错误" with the stop icon, or a Yes/No question.
#pragma once

#include "records/UserManageRules.h"

class QWidget;

namespace corvane {

// True for Yes (questions) and for every shown notice.
bool ShowPageMessage(QWidget* parent, const PageMessage& message);

}  // namespace corvane
