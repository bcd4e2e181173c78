#pragma once

#include <map>
#include <string>

namespace morvath {

// The top-level keys of a configuration file (case as written) with their
// scalar values as text: booleans read "true"/"false", numbers keep their
// written form. Nested tables and lists are not needed by any setting and may
// be missing. `error` is empty on success and names the problem otherwise.
struct ConfigFileResult {
  std::map<std::string, std::string> values;
  std::string error;
};

// Reads a configuration file in the format its extension names: json; toml;
// yaml, yml; properties, props, prop; hcl; dotenv, env; ini.
ConfigFileResult readConfigFile(const std::string& path);

}  // namespace morvath
