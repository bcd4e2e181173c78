#pragma once

// Temporary: reads YAML files only, until the configuration file reader of core lands.
#include <map>
#include <string>

namespace morvath::cmd {

struct ConfigFileResult {
  std::map<std::string, std::string> values;
  std::string error;
};

ConfigFileResult readConfigFile(const std::string& path);

}  // namespace morvath::cmd
