/*
 * Chooses a parser by the file's extension, reads the file within a size limit and hands the text
 * to that parser. The extension is looked up first, so an unsupported type is refused without
 * opening the file. Failures of all three steps come back as errors of kind Setting.
 */
#include "core/config_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/config_formats.hpp"
#include "core/quote.hpp"
#include "core/strprintf.hpp"

namespace morvath {
namespace {

// One row for each extension, matched exactly and with case, so "JSON" is not found. The name is
// used for error messages alone.
struct Format {
  std::string_view extension;
  std::string_view name;
  config_formats::ParsedConfig (*parse)(std::string_view);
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
  // The directory part is cut off first, or a dot in it would count: "conf.d/settings" has no
  // extension. The result points into path.
  const auto slash = path.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = base.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view{} : base.substr(dot + 1);
}

// Closes the file on each way out of readWholeFile. Copying is deleted because two owners would
// close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The whole file, or the reason it could not be read. Opened without
// blocking, so that a FIFO is refused instead of waited on.
bool readWholeFile(const std::string& path, std::string& text, std::string& error) {
  const auto failed = [&](const char* what) {
    error = strprintf("cannot read %s: %s", quoteText(path).c_str(), what);
    return false;
  };
  // O_CLOEXEC keeps the descriptor from programs started later, and O_NOCTTY keeps a terminal
  // named by mistake from becoming the controlling one.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return failed(std::strerror(errno));
  struct stat status {};
  // Asks about the open descriptor rather than the path, so the checks and the reads concern the
  // same file even if the path is replaced meanwhile.
  if (::fstat(file.get(), &status) != 0) return failed(std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return failed("not a regular file");
  if (static_cast<std::size_t>(status.st_size) > kMaxConfigFileSize) return failed("larger than 1 MiB");
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    // A signal that interrupts the read is no failure; the read is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failed(std::strerror(errno));
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
    // The file may have grown since it was measured.
    if (text.size() > kMaxConfigFileSize) return failed("larger than 1 MiB");
  }
}

}  // namespace

Result<ConfigFile> readConfigFile(const std::string& path) {
  const std::string_view extension = extensionOf(path);
  const Format* format = nullptr;
  for (const Format& f : formats) {
    if (f.extension == extension) format = &f;
  }
  if (format == nullptr) {
    return errorOf(Error::Kind::Setting,
                   strprintf("Unsupported Config Type %s", quoteText(extension).c_str()));
  }
  std::string text;
  // On failure text may hold part of the file, so it is parsed only after a complete read.
  if (std::string error; !readWholeFile(path, text, error)) return errorOf(Error::Kind::Setting, error);
  config_formats::ParsedConfig parsed = format->parse(text);
  if (!parsed.error.empty()) {
    return errorOf(Error::Kind::Setting,
                   strprintf("%s is not valid %s: %s", quoteText(path), format->name, parsed.error));
  }
  return ConfigFile{std::move(parsed.values), std::move(parsed.structured)};
}

}  // namespace morvath
