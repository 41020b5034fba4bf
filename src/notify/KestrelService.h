// The process's one Kestrel service: set up on first use after the library
// is loaded (log, settings of the host folder, CDataProcess) and torn down
// when the library is unloaded.
#pragma once

#include "notify/DataProcess.h"

namespace corvane::kestrel {

CDataProcess& TheService();

}  // namespace corvane::kestrel
