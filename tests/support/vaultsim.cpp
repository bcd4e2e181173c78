#include "support/vaultsim.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace morvath::test {
namespace {

std::string randomPassword() {
  // Characters that need escaping in JSON bodies, so that every run exercises them.
  static constexpr std::string_view alphabet =
      "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789<>&\"\\!%";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string password = "pw";
  for (int i = 0; i < 18; ++i) password.push_back(alphabet[pick(device)]);
  return password;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

std::string yamlQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted.push_back(c);
    if (c == '\'') quoted.push_back('\'');
  }
  return quoted + "'";
}

}  // namespace

VaultSim::VaultSim(VaultSimOptions options) : user_(options.user), password_(randomPassword()) {
  caFile_ = dir_.path() / "ca.pem";
  logFile_ = dir_.path() / "requests.log";
  std::vector<std::string> argv = {VAULTSIM_BINARY,     "--port",         "0",
                                   "--ca-out",          caFile_.string(), "--request-log",
                                   logFile_.string(),   "--max-requests", std::to_string(options.maxRequests),
                                   "--exit-with-parent"};
  if (!options.user.empty()) argv.insert(argv.end(), {"--user", options.user});
  if (options.generate > 0) {
    argv.insert(argv.end(), {"--generate", std::to_string(options.generate), "--seed",
                             std::to_string(options.seed), "--safe", options.safe});
  }
  if (!options.dataJson.empty()) {
    argv.insert(argv.end(), {"--data", dir_.writeFile("data.json", options.dataJson).string()});
  }
  argv.insert(argv.end(), options.extraArgs.begin(), options.extraArgs.end());
  ProcessOptions processOptions;
  processOptions.setEnv["VAULTSIM_PASSWORD"] = password_;
  if (!options.passcode.empty()) processOptions.setEnv["VAULTSIM_PASSCODE"] = options.passcode;
  process_ = std::make_unique<BackgroundProcess>(argv, processOptions);
  if (!process_->waitForOutput("\n", std::chrono::seconds(10))) {
    throw std::runtime_error("vaultsim did not start: " + process_->err());
  }
  port_ = std::stoi(process_->out());
}

std::string VaultSim::url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> VaultSim::requests() const {
  std::vector<std::string> lines;
  std::istringstream log(readFile(logFile_));
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

int VaultSim::connections() const {
  int highest = 0;
  for (const auto& line : requests()) {
    const auto at = line.find(" conn=");
    if (at != std::string::npos) highest = std::max(highest, std::atoi(line.c_str() + at + 6));
  }
  return highest;
}

std::vector<int> VaultSim::issuedTokens() const {
  std::vector<int> issued;
  for (const auto& line : requests())
    if (const auto at = line.rfind(" -> tok="); at != std::string::npos)
      issued.push_back(std::atoi(line.c_str() + at + 8));
  return issued;
}

std::vector<int> VaultSim::loggedOffTokens() const {
  std::vector<int> ended;
  for (const auto& line : requests()) {
    if (!line.starts_with("POST /PasswordVault/API/Auth/Logoff ") &&
        !line.starts_with("POST /Security/Logout "))
      continue;
    if (const auto at = line.rfind(" tok="); at != std::string::npos)
      ended.push_back(std::atoi(line.c_str() + at + 5));
  }
  return ended;
}

int VaultSim::stop() { return process_->stop(); }

std::string VaultSim::morvathConfig(const std::filesystem::path& cacheDir) const {
  return "cyberarkurl: " + yamlQuote(url()) + "\nusername: " + yamlQuote(user_) +
         "\ncache-dir: " + yamlQuote(cacheDir.string()) + "\ncacert: " + yamlQuote(caFile_.string()) + "\n";
}

std::map<std::string, std::string> VaultSim::morvathEnvironment(const std::filesystem::path& home) const {
  return {{"HOME", home.string()}, {"PASSWORD", password_}};
}

namespace {

// The environment and working directory of a run in `home` with `config` written there.
ProcessOptions configuredOptions(const TempHome& home, const std::string& config, ProcessOptions options) {
  home.writeConfig(config);
  options.setEnv["HOME"] = home.path().string();
  // Settings of the developer's own environment must not leak into the run.
  for (const char* name :
       {"CYBERARKURL",    "USERNAME",         "PASSWORD",    "CACHE-DIR",   "CACERT",         "DEBUG",
        "QUIET",          "SEARCH",           "SAFE",        "NOCACHE",     "NONINTERACTIVE", "DISPLAYPASS",
        "AUTHTYPE",       "TIMEOUT",          "REASON",      "TICKETID",    "TICKETSYSTEM",   "MACHINE",
        "CONSOLEADDRESS", "CLIPBOARDTIMEOUT", "IDENTITYURL", "DISCOVERYURL"}) {
    if (options.setEnv.count(name) == 0) options.unsetEnv.push_back(name);
  }
  // Every run logs on and off unless a test keeps sessions on purpose.
  options.setEnv.emplace("SESSIONIDLE", "0");
  if (options.workingDir.empty()) options.workingDir = home.path();
  return options;
}

}  // namespace

ProcessOptions morvathOptions(const VaultSim& vault, const TempHome& home, ProcessOptions options) {
  for (const auto& [name, value] : vault.morvathEnvironment(home.path())) options.setEnv.emplace(name, value);
  return configuredOptions(home, vault.morvathConfig(home.path()), std::move(options));
}

ProcessResult runMorvath(const VaultSim& vault, const TempHome& home, const std::vector<std::string>& args,
                         ProcessOptions options) {
  std::vector<std::string> argv = {MORVATH_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, morvathOptions(vault, home, std::move(options)));
}

ProcessResult runMorvathWithConfig(const TempHome& home, const std::string& config,
                                   const std::vector<std::string>& args, ProcessOptions options) {
  std::vector<std::string> argv = {MORVATH_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, configuredOptions(home, config, std::move(options)));
}

}  // namespace morvath::test
