// SIGTERM, SIGINT and SIGHUP (a session logging out, Ctrl+C in the terminal)
// close the main window as its close box does, so that the maps are saved
// by their close rules and every engine stops before the program ends.
// Call on the UI thread; a later call hands the signals to its window. The
// handler only writes to a pipe.
#pragma once

class QWidget;

namespace corvane {

// False (logged) when the pipe or a handler cannot be set up.
bool CloseOnTerminateSignals(QWidget* window);

}  // namespace corvane
