#pragma once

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

// Appends the UTF-8 form of a code point (used by the escape decoders).
void appendUtf8(std::string& out, unsigned int codePoint);

}  // namespace morvath::config_formats
