#pragma once

#include <simdjson.h>

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "cache/file_buffer.hpp"
#include "core/result.hpp"

// Cache files: one JSON envelope {"CacheTime":..., "CacheObj":...} per key in
// the cache directory. Entries never expire; a command replaces one by
// writing it again.
namespace morvath::cache {

// Appends the compact JSON of the cached value to `out`; false when the value
// cannot be encoded. Writing straight into the file's one buffer keeps large
// listings free of an intermediate document.
using ValueWriter = std::function<bool(std::string& out)>;

// Decodes the value of the envelope's CacheObj member into the caller's
// record. Returns an error text, empty when the value decoded.
using ValueReader = std::function<std::string(simdjson::ondemand::value& value)>;

// Where the files live, as the command layer read it from the settings.
struct CacheSettings {
  std::string dir;  // the cache-dir setting, taken unchanged; empty: the default directory
};

// <dir>/.<key>.cache; when dir is empty, the directory is
// $XDG_CACHE_HOME/morvath, else $HOME/.cache/morvath (created 0700 by the
// first write). Empty when there is no home directory to put it in.
std::string cacheFilePath(const CacheSettings& settings, std::string_view key);

// True when the key's file exists and can be opened for reading.
bool cacheIsFresh(const CacheSettings& settings, std::string_view key);

// Decodes the text of a cache file, readable up to `capacity` bytes (at least
// the parser's padding past its end), handing the envelope's CacheObj value to
// `read`. Returns an error text, empty on success.
std::string decodeCacheText(std::string_view text, std::size_t capacity, const ValueReader& read);

// Reads the key's file and hands the envelope's value to `read`. Any failure,
// an envelope without CacheObj included, is an error of kind Cache; a cache
// directory or file that is a symbolic link (the directory), belongs to
// another user or that others may write is refused with an error of kind
// Setting before anything is read or written (writeCache too).
Result<void> readCache(const CacheSettings& settings, std::string_view key, const ValueReader& read);

// The key's file parsed once and read as often as needed: a large value can
// be checked whole by a first reader and then passed over again by a second,
// which may keep views into the file while it runs. The file is loaded by the
// first read; failures are readCache's.
class CacheReader {
 public:
  CacheReader(const CacheSettings& settings, std::string_view key);
  CacheReader(const CacheReader&) = delete;
  CacheReader& operator=(const CacheReader&) = delete;

  // Hands the envelope's value to `read` as readCache does, starting at the
  // beginning of the file each time.
  Result<void> read(const ValueReader& read);

 private:
  Result<void> load();

  std::string path_;
  FileBuffer file_;
  simdjson::ondemand::parser parser_;
  simdjson::ondemand::document document_;
  bool loaded_ = false;
  bool started_ = false;
};

// Replaces the key's file with an envelope holding the current local time and
// the value produced by `write`. The new content goes to a temporary file in
// the same directory (mode 0600 whatever the umask) that is then renamed over
// the old one, so readers and concurrent writers see either the old or the
// new file whole; SIGINT, SIGTERM, SIGHUP or SIGQUIT meanwhile remove it. Any failure
// is an error of kind Cache.
Result<void> writeCache(const CacheSettings& settings, std::string_view key, const ValueWriter& write);

// RFC 1123 with a numeric zone, English names whatever the locale:
// "Wed, 14 Jul 2021 09:05:07 +0100".
std::string formatCacheTime(std::time_t when);

}  // namespace morvath::cache
