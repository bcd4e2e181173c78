#include "cmd/settings_values.hpp"

#include "core/settings.hpp"

namespace morvath::cmd {

LogSettings logSettings() {
  return {.debug = settings::getBool("debug"), .quiet = settings::getBool("quiet"), .sourcePositions = true};
}

cache::CacheSettings cacheSettings() { return {.dir = settings::getString("cache-dir")}; }

}  // namespace morvath::cmd
