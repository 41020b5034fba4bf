// The temporary file a save writes beside its target before renaming it
// over the target (Config.ini, deploy.ini, maps), and the clean-up of the
// ones a killed save left behind.
//
// The name is ".<target name>.corvane-save-<pid>-XXXXXX" in the target's
// folder: hidden, recognisable as ours, and telling which process wrote it.
// A temporary is stale when it belongs to this user and the process that
// made it is gone; the next save of the same target removes it.
//
// Threads: any; nothing is shared.
#pragma once

#include <string>

namespace corvane {

// A mkstemp template for a temporary of `target`.
std::string SaveTemporaryTemplate(const std::string& target);

// Removes the stale temporaries of `target`; how many were removed.
int RemoveStaleSaveTemporaries(const std::string& target);

// fsync of the folder that holds `path`, so that a rename in it survives a
// crash. False when the folder could not be synced.
bool SyncFolderOf(const std::string& path);

}  // namespace corvane
