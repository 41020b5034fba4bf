// The program icon and the toolbar and tray-menu pictures, drawn in code.
#pragma once

#include <QIcon>

namespace corvane {

QIcon ProgramIcon();
// The picture of a toolbar or tray command; a plain square for others.
QIcon CommandIcon(int id);

}  // namespace corvane
