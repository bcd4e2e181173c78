#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The one process-wide layered settings store. Filled before a command's
// action runs and only read afterwards. Lookup, first match wins: a bound flag
// given on the command line, the environment variable (the key in upper case),
// the configuration file (top-level keys, any case), the bound flag's default.
namespace morvath::settings {

// Back to the empty store of process start (for tests).
void reset();

// Registration: key is bound to a flag whose default value is `text`.
void bindFlagDefault(std::string_view key, std::string_view text);
// The bound flag was given on the command line with this value.
void setFlagValue(std::string_view key, std::string_view text);
// Values read from the configuration file; keys are matched without regard to case.
void setFileValues(const std::map<std::string, std::string>& values);
// initConfigOrEnd switches on the environment lookup.
void enableEnvironment(bool on);

std::string getString(std::string_view key);
// 1, t, T, TRUE, true and True are true; any other text is false.
bool getBool(std::string_view key);
bool parseBool(std::string_view text);

// The spellings of a boolean that settings and flags accept: 1, t, T, TRUE,
// true, True and 0, f, F, FALSE, false, False; nullopt for anything else.
std::optional<bool> boolSpelling(std::string_view text);

}  // namespace morvath::settings
