// The dialog program: settings, command line, the query dialog, and the
// settings saved when it closes.
#pragma once

namespace corvane::histora {

int RunViewerDialog(int argc, char** argv);

}  // namespace corvane::histora
