// Gannet's settings: [SMS] COM, RATE, SMSC and [Log] LogPath,
// LogFileMaxSize, RecordSms, Debug of the Config.ini in the host program's
// folder.
//
// Threads: one record per process, read and written by the client's thread
// (library load, IniSms, the settings dialog). The worker never reads it.
#pragma once

#include <string>

#include "modem/ModemLog.h"

namespace corvane::gannet {

struct ModemSettings {
  std::string COM = "COM1";
  std::string RATE = "9600";
  std::string SMSC;
  std::string LogPath;
  int LogFileMaxSize = 20000000;
  int RecordSms = 0;
  int Debug = 0;

  // Reads `folder`/Config.ini (folder ends in '/'); missing keys keep the
  // defaults.
  void Load(const std::string& folder);
  // Writes COM, RATE, SMSC and RecordSms. False when the file could not be
  // written.
  bool Save(const std::string& folder) const;
  // The log folder: LogPath (backslashes read as '/', relative to `folder`),
  // or `folder`/Log/ when empty; always ends in '/'.
  std::string LogFolder(const std::string& folder) const;
  // The log configuration these settings give, with the folder created.
  ModemLogConfig LogConfig(const std::string& folder) const;
};

}  // namespace corvane::gannet
