#include "cache/cache.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "cache/json_lenient.hpp"
#include "core/home_directory.hpp"
#include "core/strprintf.hpp"
#include "core/write_all.hpp"

namespace morvath::cache {
namespace {

constexpr std::string_view kEnvelopeKeys[] = {"CacheTime", "CacheObj"};

Error failure(std::string text) { return errorOf(Error::Kind::Cache, std::move(text)); }

std::string decodeFailure(const std::string& path, std::string_view what) {
  return strprintf("decode %s: %s", path, what);
}

// A name no other run picks: the process id and a random number.
std::string temporaryName(const std::string& path) {
  static std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
  return strprintf("%s.%d.%016llx.tmp", path.c_str(), static_cast<int>(::getpid()),
                   static_cast<unsigned long long>(generator()));
}

// The default directory, $XDG_CACHE_HOME/morvath or $HOME/.cache/morvath;
// empty when there is no home directory either.
std::string defaultDirectory() {
  // The XDG rules ignore a relative XDG_CACHE_HOME.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::string(xdg) + "/morvath";
  }
  const Result<std::string> home = homeDirectory();
  return home ? home.value() + "/.cache/morvath" : std::string();
}

// Creates the default directory and any missing parents, private to the
// user: the files list every root account and its e-mail address.
Result<void> createPrivateDirectories(const std::string& dir) {
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string prefix = dir.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return failure(strprintf("mkdir %s: %s", prefix.c_str(), std::strerror(errno)));
    }
    if (slash == std::string::npos) return {};
  }
}

Error refusedDirectory(const std::string& dir, const std::string& what) {
  Error error =
      errorOf(Error::Kind::Setting, strprintf("Cache directory %s refused: %s", dir.c_str(), what.c_str()));
  error.hint =
      "make it a directory of your own that only you can write (chmod 700), or choose another with "
      "--cache-dir";
  return error;
}

// Anyone who can write the cache can plant account ids that getpassword,
// putpassword and deleteaccount then act on: the directory must be a real
// directory of the user's that nobody else can write, and so must its files
// be (nobody else can have put them there once the directory is private).
// What does not exist yet is left to the reads and writes to report.
Result<void> requirePrivate(const std::string& dir, const std::string& file) {
  std::string path = dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();  // "link/" would follow the link
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !(S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode))) return {};
  if (S_ISLNK(info.st_mode)) return refusedDirectory(dir, "it is a symbolic link");
  const auto unsafe = [](const struct stat& found) -> std::string {
    if (found.st_uid != ::geteuid()) return strprintf("it belongs to user id %u, not to you", found.st_uid);
    if ((found.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      return strprintf("others than you may write it (mode %04o)", found.st_mode & 07777);
    }
    return {};
  };
  if (const std::string what = unsafe(info); !what.empty()) return refusedDirectory(dir, what);
  if (file.empty() || ::stat(file.c_str(), &info) != 0) return {};
  if (const std::string what = unsafe(info); !what.empty()) return refusedDirectory(dir, file + ": " + what);
  return {};
}

std::string directoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the watched temporary
// file before the process ends as the signal would have ended it. Signals
// that are ignored or handled elsewhere are left alone.
class TemporaryFileGuard {
 public:
  TemporaryFileGuard() {
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      struct sigaction current {};
      installed_[i] = ::sigaction(kSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
                      (current.sa_flags & SA_SIGINFO) == 0 && ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
  }
  ~TemporaryFileGuard() {
    watching_ = 0;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      if (installed_[i]) std::signal(kSignals[i], SIG_DFL);
    }
  }
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

  // Called before the file is created, so that no moment is left uncovered.
  void watch(const std::string& path) {
    watching_ = 0;
    if (path.size() >= sizeof path_) return;
    std::memcpy(path_, path.c_str(), path.size() + 1);
    watching_ = 1;
  }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

  static void removeAndEnd(int signal) {
    if (watching_ != 0) ::unlink(path_);
    std::signal(signal, SIG_DFL);
    ::raise(signal);
  }

  static inline volatile std::sig_atomic_t watching_ = 0;
  static inline char path_[PATH_MAX] = {};
  bool installed_[std::size(kSignals)] = {};
};

}  // namespace

std::string cacheFilePath(const CacheSettings& settings, std::string_view key) {
  std::string path = settings.dir;
  if (path.empty()) path = defaultDirectory();
  if (path.empty()) return {};  // never the root directory
  path += "/.";
  path += key;
  path += ".cache";
  return path;
}

bool cacheIsFresh(const CacheSettings& settings, std::string_view key) {
  const int fd = ::open(cacheFilePath(settings, key).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

namespace {

// Hands the envelope's CacheObj value to `read`; an envelope without one holds
// nothing at all, which is not an empty list.
std::string decodeEnvelope(simdjson::ondemand::document& document, const ValueReader& read) {
  simdjson::ondemand::object envelope;
  if (auto error = document.get_object().get(envelope)) return simdjson::error_message(error);
  bool found = false;
  for (auto member : envelope) {
    std::string_view name;
    if (auto error = member.unescaped_key().get(name)) return simdjson::error_message(error);
    if (json::fieldIndex(name, kEnvelopeKeys) != 1) continue;
    found = true;
    simdjson::ondemand::value value;
    if (auto error = member.value().get(value)) return simdjson::error_message(error);
    if (auto error = read(value); !error.empty()) return error;
  }
  if (!document.current_location().error()) return "invalid content after the top-level value";
  if (!found) return "no CacheObj member";
  return {};
}

}  // namespace

std::string decodeCacheText(std::string_view text, std::size_t capacity, const ValueReader& read) {
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document document;
  if (auto error = parser.iterate(text.data(), text.size(), capacity).get(document)) {
    return simdjson::error_message(error);
  }
  return decodeEnvelope(document, read);
}

Result<void> readCache(const CacheSettings& settings, std::string_view key, const ValueReader& read) {
  return CacheReader(settings, key).read(read);
}

CacheReader::CacheReader(const CacheSettings& settings, std::string_view key)
    : path_(cacheFilePath(settings, key)) {}

Result<void> CacheReader::load() {
  if (auto safe = requirePrivate(directoryOf(path_), path_); !safe) return safe;
  if (auto error = file_.load(path_); !error.empty()) return failure(std::move(error));
  const std::string_view text = file_.view();
  if (auto error = parser_.iterate(text.data(), text.size(), text.size() + file_.capacity()).get(document_)) {
    return failure(decodeFailure(path_, simdjson::error_message(error)));
  }
  loaded_ = true;
  return {};
}

Result<void> CacheReader::read(const ValueReader& read) {
  if (!loaded_) {
    if (auto loaded = load(); !loaded) return loaded;
  }
  if (started_) document_.rewind();
  started_ = true;
  if (auto error = decodeEnvelope(document_, read); !error.empty())
    return failure(decodeFailure(path_, error));
  return {};
}

Result<void> writeCache(const CacheSettings& settings, std::string_view key, const ValueWriter& write) {
  const std::string path = cacheFilePath(settings, key);
  if (path.empty()) return failure("no cache directory: set cache-dir, XDG_CACHE_HOME or HOME");
  std::string content = "{\"CacheTime\":\"";
  content += formatCacheTime(std::time(nullptr));
  content += "\",\"CacheObj\":";
  if (!write(content)) {
    Error error = failure(strprintf("encode %s: the value cannot be encoded", path.c_str()));
    error.shown.push_back("Marshalling error");
    return error;
  }
  content += '}';

  if (settings.dir.empty()) {
    if (auto created = createPrivateDirectories(directoryOf(path)); !created) return created;
  }

  if (auto safe = requirePrivate(directoryOf(path), path); !safe) return safe;

  TemporaryFileGuard guard;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = temporaryName(path);
    guard.watch(temporary);
    // Owner only whatever the umask: the file lists every root account.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return failure(strprintf("open %s: %s", path.c_str(), std::strerror(errno)));

  const bool written = writeAll(fd, content).empty();
  const int writeError = errno;
  if (::close(fd) != 0 || !written) {
    const int error = written ? errno : writeError;
    ::unlink(temporary.c_str());
    return failure(strprintf("write %s: %s", path.c_str(), std::strerror(error)));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return failure(strprintf("rename %s: %s", path.c_str(), std::strerror(error)));
  }
  return {};
}

std::string formatCacheTime(std::time_t when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  localtime_r(&when, &local);
  const long offsetMinutes = local.tm_gmtoff / 60;
  const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  return strprintf("%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday], local.tm_mday,
                   kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                   offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

}  // namespace morvath::cache
