#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>

#include "core/result.hpp"

namespace morvath {

// The top-level keys of a configuration file (case as written) with their
// scalar values as text: booleans read "true"/"false", numbers keep their
// written form. No setting is a table or list: the keys that hold one are in
// `structured`, without a value, so that the caller can refuse a setting
// given that way.
struct ConfigFile {
  std::map<std::string, std::string> values;
  std::set<std::string> structured;
};

// The largest configuration file read; a settings file is a few hundred bytes.
inline constexpr std::size_t kMaxConfigFileSize = 1024 * 1024;

// Reads a configuration file in the format its extension names: json; toml;
// yaml, yml; properties, props, prop; hcl; dotenv, env; ini. The path must
// name a regular file (a FIFO or device would block or never end) of at most
// kMaxConfigFileSize bytes. A failure (kind Setting) names the file and the problem.
Result<ConfigFile> readConfigFile(const std::string& path);

}  // namespace morvath
