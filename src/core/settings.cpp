/*
 * Keeps the settings layers as string maps, plus a switch for the environment, in one static
 * object that the other functions reach through store(). Writers and getString both lower-case the
 * key, so any spelling meets the same entry. Nothing here locks, so the filling calls must be over
 * before other threads read.
 */
#include "core/settings.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "core/ascii.hpp"

namespace morvath::settings {
namespace {

struct Store {
  std::map<std::string, std::string> flagDefaults;
  std::map<std::string, std::string> flagValues;
  std::map<std::string, std::string> fileValues;
  bool environment = false;
};

Store& store() {
  static Store instance;
  return instance;
}

// Gives nullopt only for an absent key: a stored empty string is still a match and hides the
// layers below.
std::optional<std::string> find(const std::map<std::string, std::string>& map, const std::string& key) {
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

}  // namespace

void reset() { store() = Store{}; }

void bindFlagDefault(std::string_view key, std::string_view text) {
  store().flagDefaults[asciiLower(key)] = std::string(text);
}

void setFlagValue(std::string_view key, std::string_view text) {
  store().flagValues[asciiLower(key)] = std::string(text);
}

void setFileValues(const std::map<std::string, std::string>& values) {
  auto& file = store().fileValues;
  // A second call replaces the earlier values instead of merging with them.
  file.clear();
  // Keys differing only in case collapse into one, and the last in byte order wins: "name" beats
  // "Name".
  for (const auto& [key, value] : values) file[asciiLower(key)] = value;
}

void enableEnvironment(bool on) { store().environment = on; }

std::string getString(std::string_view key) {
  const Store& s = store();
  const std::string k = asciiLower(key);
  if (auto v = find(s.flagValues, k)) return *v;
  if (s.environment) {
    const char* env = std::getenv(asciiUpper(k).c_str());
    // A variable set to nothing counts as unset, unlike an empty flag value.
    if (env != nullptr && *env != '\0') return env;
  }
  if (auto v = find(s.fileValues, k)) return *v;
  if (auto v = find(s.flagDefaults, k)) return *v;
  return {};
}

std::optional<bool> boolSpelling(std::string_view text) {
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" || text == "True")
    return true;
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" || text == "False")
    return false;
  return std::nullopt;
}

bool parseBool(std::string_view text) { return boolSpelling(text).value_or(false); }

bool getBool(std::string_view key) { return parseBool(getString(key)); }

}  // namespace morvath::settings
