#include "cmd/init_config.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cmd/parser.hpp"
#include "core/config_file.hpp"
#include "core/console.hpp"
#include "core/exit.hpp"
#include "core/log.hpp"
#include "core/quote.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"

namespace morvath::cmd {
namespace {

// Search order of the extensions in each directory; the first file found wins.
constexpr std::array<const char*, 11> kExtensions = {"json", "toml", "yaml",   "yml", "properties", "props",
                                                     "prop", "hcl",  "dotenv", "env", "ini"};

std::string findConfigFile() {
  std::string error;
  const std::string home = homeDirectory(error);
  if (home.empty()) {
    out(error + "\n");
    throw ExitRequest{1};
  }
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  const std::vector<std::filesystem::path> dirs = {home, cwd};
  for (const auto& dir : dirs) {
    for (const char* ext : kExtensions) {
      const std::filesystem::path candidate = dir / (std::string(".morvath.") + ext);
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    }
  }
  std::string list;
  for (const auto& dir : dirs) list += (list.empty() ? "" : " ") + dir.string();
  logFatal(strprintf("Config File %s Not Found in %s", quoteText(".morvath").c_str(),
                     quoteText("[" + list + "]").c_str()));
}

}  // namespace

std::string homeDirectory(std::string& error) {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (rc == 0 && found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') return found->pw_dir;
  error = rc != 0
              ? strprintf("user: cannot find home directory of user %u: %s", ::getuid(), std::strerror(rc))
              : strprintf("user: unknown userid %u", ::getuid());
  return {};
}

void initConfig(const std::string& configFlag) {
  std::string path = configFlag;
  if (path.empty()) path = findConfigFile();
  settings::enableEnvironment(true);
  // The reader refuses an extension it does not know before opening the file.
  ConfigFileResult file = readConfigFile(path);
  if (!file.error.empty()) logFatal(file.error);
  settings::setFileValues(file.values);
  out("Using config file: " + path + "\n");
  setLogSourcePositions(true);
}

}  // namespace morvath::cmd
