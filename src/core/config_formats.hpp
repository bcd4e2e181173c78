#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/config_file.hpp"

// One parser per configuration format, each taking the whole file text.
// An error names the place (line, and column where known) and the problem,
// without the file name, which the caller adds.
namespace morvath::config_formats {

ConfigFileResult parseJson(std::string_view text);
ConfigFileResult parseToml(std::string_view text);
ConfigFileResult parseYaml(std::string_view text);
ConfigFileResult parseIni(std::string_view text);
ConfigFileResult parseProperties(std::string_view text);
ConfigFileResult parseDotenv(std::string_view text);
ConfigFileResult parseHcl(std::string_view text);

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
