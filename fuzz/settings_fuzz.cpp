// Arbitrary text into the configuration readers: the first byte picks the
// format (j, t, y, i, p, d or h; any other byte by its value), the rest is
// the file. A reader must return values or an error, never crash, hang or
// run out of stack, whatever the nesting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/config_formats.hpp"

namespace {

using Parse = morvath::config_formats::ParsedConfig (*)(std::string_view);

constexpr std::string_view kLetters = "jtyipdh";
constexpr Parse kParsers[] = {
    morvath::config_formats::parseJson,       morvath::config_formats::parseToml,
    morvath::config_formats::parseYaml,       morvath::config_formats::parseIni,
    morvath::config_formats::parseProperties, morvath::config_formats::parseDotenv,
    morvath::config_formats::parseHcl,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto letter = kLetters.find(static_cast<char>(data[0]));
  const Parse parse = kParsers[letter != std::string_view::npos ? letter : data[0] % std::size(kParsers)];
  const auto result = parse({reinterpret_cast<const char*>(data + 1), size - 1});
  if (!result.error.empty() && (!result.values.empty() || !result.structured.empty())) std::abort();
  return 0;
}
