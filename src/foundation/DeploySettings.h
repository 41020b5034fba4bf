// Deployment settings: the built-in passwords and keys of the suite
// (DbDefaultPwd, SavedPwdKey, DefaultPwd, MailPwdKey, DefaultMailPsw,
// DefaultMailAccount, DefaultSmtpServer), kept out of the code and out of
// Config.ini. Each caller passes the shipped value as the default.
//
// Lookup order: section [Deploy] of "deploy.ini" in the program folder, then
// of /etc/corvane/deploy.ini, then the default. A key that is present wins
// even when its value is empty. Values are secrets: never log or show them.
//
// Threads: reads the files on every call; safe from any thread once the
// program folder is fixed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

std::string DeploySetting(std::string_view key, std::string_view def);

// The files DeploySetting reads, in order.
std::vector<std::string> DeploySettingFiles();
// The lookup over an explicit list of files (tests, tools).
std::string DeploySettingIn(const std::vector<std::string>& files, std::string_view key,
                            std::string_view def);

}  // namespace corvane
