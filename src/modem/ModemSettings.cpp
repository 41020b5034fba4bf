/*
 * Loads and stores the settings and derives the log setup from them. Load and Save use the same
 * Config.ini, but Save leaves out LogPath, LogFileMaxSize and Debug, which are read here and not
 * written back. LogConfig takes its path from LogFolder and creates the directory. The folder
 * argument must end in '/', since names are appended to it directly.
 */
#include "modem/ModemSettings.h"

#include <filesystem>
#include <system_error>

#include "foundation/ProfileFile.h"

namespace corvane::gannet {

void ModemSettings::Load(const std::string& folder) {
  ProfileFile ini = ProfileFile::Load(folder + "Config.ini");
  COM = ini.GetString("SMS", "COM", "COM1");
  RATE = ini.GetString("SMS", "RATE", "9600");
  SMSC = ini.GetString("SMS", "SMSC", "");
  LogPath = ini.GetString("Log", "LogPath", "");
  LogFileMaxSize = ini.GetInt("Log", "LogFileMaxSize", 20000000);
  RecordSms = ini.GetInt("Log", "RecordSms", 0);
  Debug = ini.GetInt("Log", "Debug", 0);
}

bool ModemSettings::Save(const std::string& folder) const {
  return WriteProfileStrings(folder + "Config.ini", {{"SMS", "COM", COM},
                                                     {"SMS", "RATE", RATE},
                                                     {"SMS", "SMSC", SMSC},
                                                     {"Log", "RecordSms", std::to_string(RecordSms)}});
}

std::string ModemSettings::LogFolder(const std::string& folder) const {
  std::string path = LogPath;
  for (char& c : path)
    if (c == '\\') c = '/';
  // With the folder "/opt/app/", a LogPath of "logs\sms" gives "/opt/app/logs/sms/".
  if (path.empty())
    path = folder + "Log/";
  else if (path.front() != '/')
    path = folder + path;
  // back() needs a non-empty path, which the branches above guarantee.
  if (path.back() != '/') path += '/';
  return path;
}

ModemLogConfig ModemSettings::LogConfig(const std::string& folder) const {
  ModemLogConfig config;
  config.debug = Debug;
  config.recordSms = RecordSms;
  config.logFileMaxSize = LogFileMaxSize;
  config.logFolder = LogFolder(folder);
  // The error_code overloads report failure without throwing. The code is not looked at, so the
  // configuration is returned even when a folder could not be made.
  std::error_code ec;
  std::filesystem::create_directories(folder + "Log", ec);
  std::filesystem::create_directories(config.logFolder, ec);
  return config;
}

}  // namespace corvane::gannet
