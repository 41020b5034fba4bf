// Starting a program of the suite (or an outside tool) without a shell and
// without waiting. Threads: callable from any thread; each started child is
// reaped by a small detached thread, so none is left a zombie.
#pragma once

#include <string>
#include <vector>

namespace corvane {

// Starts `program` with `args` (argv[1..]) in the program folder. A relative
// program name is looked up in the program folder first, then (a bare name)
// beside the running executable of an installed suite, then on PATH.
// Returns the child's pid, or -1 after logging the failure (level Error,
// with the path) when the program is missing or cannot start.
int StartProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace corvane
