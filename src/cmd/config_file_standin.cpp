/*
 * Reads the top-level scalar entries of a YAML map as strings, skipping nested values; a path with
 * another ending gives an empty result and no error.
 */
#include "cmd/config_file_standin.hpp"

#include <yaml-cpp/yaml.h>

namespace morvath::cmd {

ConfigFileResult readConfigFile(const std::string& path) {
  ConfigFileResult result;
  if (!path.ends_with(".yaml") && !path.ends_with(".yml")) return result;
  try {
    const YAML::Node root = YAML::LoadFile(path);
    if (root.IsMap())
      for (const auto& item : root)
        if (item.second.IsScalar())
          result.values[item.first.as<std::string>()] = item.second.as<std::string>();
  } catch (const YAML::Exception& e) {
    // Values stored before a failed conversion stay in the result beside the error.
    result.error = e.what();
  }
  return result;
}

}  // namespace morvath::cmd
