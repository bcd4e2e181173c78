#pragma once

#include "cache/cache.hpp"
#include "core/log.hpp"

// The settings read once from the store into the values the libraries take:
// no library names a setting key.
namespace morvath::cmd {

// debug and quiet, with the source positions of a loaded configuration.
LogSettings logSettings();
// cache-dir.
cache::CacheSettings cacheSettings();

}  // namespace morvath::cmd
