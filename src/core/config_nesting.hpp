#pragma once

#include <cstddef>
#include <string_view>

// Nesting bounds of configuration files. No setting is nested, and the
// libraries that read these formats recurse (or free recursively) once per
// level, so a deep file would exhaust the stack instead of being refused.
namespace morvath::config_formats {

inline constexpr std::size_t kMaxNesting = 512;
inline constexpr const char* kTooDeep = "nested deeper than 512 levels";

// Whether the JSON text nests arrays and objects at most `limit` deep.
bool jsonNestingWithin(std::string_view text, std::size_t limit = kMaxNesting);

// Whether the TOML text nests at most `limit` deep, counting every opened
// array or inline table and every dot of a key (dotted keys and table headers
// each open a table). Over-counts a little (a float's dot), never under.
bool tomlNestingWithin(std::string_view text, std::size_t limit = kMaxNesting);

}  // namespace morvath::config_formats
