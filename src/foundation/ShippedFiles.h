// The shipped data (icons, pictures, sounds, icon.dat, Snmp.oid, templates,
// the guide) copied into a user's program folder: at its creation and again
// at each start, so that what a newer package adds reaches a folder made by
// an older one.
//
// Threads: any; several processes may add the same folder's files at once
// (each file appears whole or not at all, and the first one wins).
#pragma once

#include <string>

namespace corvane {

// Copies every file under `dataFolder` that `folder` lacks, with the folders
// it needs. A file that exists in `folder` is never touched (the user may
// have changed it); a copied Config.ini gets the owner-only mode, it will
// hold passwords. Returns how many files could not be copied (0 when all
// that were missing are there now).
int AddShippedFiles(const std::string& folder, const std::string& dataFolder);

}  // namespace corvane
