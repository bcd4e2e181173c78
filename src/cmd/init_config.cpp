/*
 * Finds the configuration file, reads it and puts its values into effect. A path from the flag is
 * taken as it is; otherwise the home and working directories are searched. Known settings with a
 * list or table as value are refused before any value is installed, and the log is configured
 * last, once the values are in place. A failure on the way ends the run.
 */
#include "cmd/init_config.hpp"

#include <strings.h>

#include <array>
#include <filesystem>
#include <vector>

#include "cmd/cli/parser.hpp"
#include "cmd/end_run.hpp"
#include "cmd/exit_request.hpp"
#include "cmd/settings_values.hpp"
#include "core/config_file.hpp"
#include "core/console.hpp"
#include "core/home_directory.hpp"
#include "core/log.hpp"
#include "core/quote.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"

namespace morvath::cmd {
namespace {

// Search order of the extensions in each directory; the first file found wins.
constexpr std::array<const char*, 11> kExtensions = {"json", "toml", "yaml",   "yml", "properties", "props",
                                                     "prop", "hcl",  "dotenv", "env", "ini"};

std::string findConfigFileOrEnd() {
  const Result<std::string> found = homeDirectory();
  if (!found) {
    out(lastLine(found.error()) + "\n");
    throw ExitRequest{1};
  }
  const std::string& home = found.value();
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  const std::vector<std::filesystem::path> dirs = {home, cwd};
  // All extensions are tried in one directory before the next, so .morvath.ini in the home
  // directory wins over .morvath.json in the working directory.
  for (const auto& dir : dirs) {
    for (const char* ext : kExtensions) {
      const std::filesystem::path candidate = dir / (std::string(".morvath.") + ext);
      // With an error_code the check does not throw: a candidate that cannot be examined counts as
      // not found, and the search goes on.
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    }
  }
  std::string list;
  for (const auto& dir : dirs) list += (list.empty() ? "" : " ") + dir.string();
  logFatal(strprintf("Config File %s Not Found in %s", quoteText(".morvath").c_str(),
                     quoteText("[" + list + "]").c_str()));
}

// Every key the program reads; a file may hold other keys of any shape.
constexpr std::array<const char*, 14> kSettingKeys = {
    "cyberarkurl", "username", "password",    "cache-dir",      "nocache", "debug",          "quiet",
    "search",      "safe",     "displaypass", "noninteractive", "cacert",  "consoleaddress", "machine"};

// Compares without regard to case, so "CacheDir" is no match for "cache-dir" but "Cache-Dir" is.
bool isSettingKey(const std::string& key) {
  for (const char* known : kSettingKeys) {
    if (strcasecmp(known, key.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace

void initConfigOrEnd(const std::string& configFlag) {
  std::string path = configFlag;
  if (path.empty()) path = findConfigFileOrEnd();
  settings::enableEnvironment(true);
  // The reader refuses an extension it does not know before opening the file.
  const ConfigFile file = valueOrEnd(readConfigFile(path));
  // Only keys the program reads are fatal here; a list under any other key is passed over.
  for (const std::string& key : file.structured) {
    if (isSettingKey(key)) {
      logFatal(strprintf("%s: the setting %s is a list or table, not a single value", quoteText(path).c_str(),
                         quoteText(key).c_str()));
    }
  }
  settings::setFileValues(file.values);
  out("Using config file: " + path + "\n");
  configureLog(logSettings());
}

}  // namespace morvath::cmd
