#include "core/config_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/config_formats.hpp"
#include "core/quote.hpp"
#include "core/strprintf.hpp"

namespace morvath {
namespace {

struct Format {
  std::string_view extension;
  std::string_view name;
  ConfigFileResult (*parse)(std::string_view);
};

constexpr Format formats[] = {
    {"json", "JSON", config_formats::parseJson},
    {"toml", "TOML", config_formats::parseToml},
    {"yaml", "YAML", config_formats::parseYaml},
    {"yml", "YAML", config_formats::parseYaml},
    {"properties", "properties", config_formats::parseProperties},
    {"props", "properties", config_formats::parseProperties},
    {"prop", "properties", config_formats::parseProperties},
    {"hcl", "HCL", config_formats::parseHcl},
    {"dotenv", "dotenv", config_formats::parseDotenv},
    {"env", "dotenv", config_formats::parseDotenv},
    {"ini", "INI", config_formats::parseIni},
};

// Whatever follows the last dot of the file's base name (a name without a dot
// has the empty extension; ".morvath" alone has the extension "morvath").
std::string_view extensionOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = base.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view{} : base.substr(dot + 1);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file, or the reason it could not be read.
bool readWholeFile(const std::string& path, std::string& text, std::string& error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = strprintf("cannot read %s: %s", quoteText(path).c_str(), std::strerror(errno));
    return false;
  }
  char buffer[8192];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
  if (std::ferror(file.get())) {
    error = strprintf("cannot read %s: %s", quoteText(path).c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

ConfigFileResult readConfigFile(const std::string& path) {
  const std::string_view extension = extensionOf(path);
  const Format* format = nullptr;
  for (const Format& f : formats) {
    if (f.extension == extension) format = &f;
  }
  if (format == nullptr) return {{}, strprintf("Unsupported Config Type %s", quoteText(extension).c_str())};

  ConfigFileResult result;
  std::string text;
  if (!readWholeFile(path, text, result.error)) return result;
  result = format->parse(text);
  if (!result.error.empty()) {
    result.values.clear();
    result.error =
        strprintf("%s is not valid %.*s: %s", quoteText(path).c_str(), static_cast<int>(format->name.size()),
                  format->name.data(), result.error.c_str());
  }
  return result;
}

}  // namespace morvath
