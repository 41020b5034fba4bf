// The settings dialog behind OnOptions. The full build shows the Qt
// dialogs (notify/ui); a core-only build logs that no dialog exists.
#pragma once

namespace corvane::kestrel {

class CDataProcess;
void ShowOptions(CDataProcess& service);

}  // namespace corvane::kestrel
