#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/config_file.hpp"

// One parser per configuration format, each taking the whole file text.
// An error names the place (line, and column where known) and the problem,
// without the file name, which the caller adds.
namespace morvath::config_formats {

// What a parser read; `error` is empty on success. readConfigFile turns it
// into its result.
struct ParsedConfig {
  std::map<std::string, std::string> values;
  std::set<std::string> structured;
  std::string error;
};

ParsedConfig parseJson(std::string_view text);
ParsedConfig parseToml(std::string_view text);
ParsedConfig parseYaml(std::string_view text);
ParsedConfig parseIni(std::string_view text);
ParsedConfig parseProperties(std::string_view text);
ParsedConfig parseDotenv(std::string_view text);
ParsedConfig parseHcl(std::string_view text);

// The escape decoders' shared parts. Each format keeps its own rule for the
// escapes beyond these.
// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, unsigned int codePoint);
// What "\n", "\r" and "\t" stand for, given the letter; nullopt for others.
std::optional<char> controlEscape(char letter);
// The value of the four hex digits at text[at] (after a "\u"); -1 when they
// are not four hex digits.
long unicodeEscapeAt(std::string_view text, std::size_t at);

}  // namespace morvath::config_formats
