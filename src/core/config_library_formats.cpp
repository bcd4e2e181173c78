// The formats read with libraries: JSON, TOML, YAML and INI.
#include <ini.h>
#include <toml++/toml.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/config_formats.hpp"
#include "core/config_nesting.hpp"
#include "core/strprintf.hpp"

namespace morvath::config_formats {

ParsedConfig parseJson(std::string_view text) {
  ParsedConfig result;
  if (!jsonNestingWithin(text)) {
    result.error = kTooDeep;
    return result;
  }
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // A syntax error, or a number too large for a double. Drop the library's
    // "[json.exception.parse_error.101] " tag, and its quote of the file
    // ("; last read: '...'", " parsing '...'"), which may be a password.
    std::string what = e.what();
    const auto tag = what.find("] ");
    if (tag != std::string::npos) what.erase(0, tag + 2);
    for (const char* quoteStart : {"; last read:", " parsing '"}) {
      const auto quote = what.find(quoteStart);
      if (quote != std::string::npos) what.erase(quote);
    }
    result.error = what;
    return result;
  }
  if (!document.is_object()) {
    result.error = "the top level is not an object";
    return result;
  }
  for (const auto& [key, value] : document.items()) {
    if (value.is_null()) continue;
    if (value.is_structured()) {
      result.structured.insert(key);
    } else {
      result.values[key] = value.is_string() ? value.get<std::string>() : value.dump();
    }
  }
  return result;
}

ParsedConfig parseToml(std::string_view text) {
  ParsedConfig result;
  if (!tomlNestingWithin(text)) {
    result.error = kTooDeep;
    return result;
  }
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error& e) {
    // The description quotes characters of the file in single quotes
    // ("saw 'x'"); they may belong to a password, so they are cut off.
    std::string description(e.description());
    description.erase(std::min(description.find('\''), description.size()));
    while (!description.empty() && (description.back() == ' ' || description.back() == ',')) {
      description.pop_back();
    }
    if (description.ends_with(" saw")) description.erase(description.size() - 4);
    while (!description.empty() && (description.back() == ' ' || description.back() == ',')) {
      description.pop_back();
    }
    const auto& where = e.source().begin;
    result.error = strprintf("line %u, column %u: %s", static_cast<unsigned>(where.line),
                             static_cast<unsigned>(where.column), description.c_str());
    return result;
  }
  for (const auto& [key, node] : table) {
    std::string name(key.str());
    if (const auto* string = node.as_string()) {
      result.values[name] = string->get();
    } else if (const auto* flag = node.as_boolean()) {
      result.values[name] = flag->get() ? "true" : "false";
    } else if (node.is_integer() || node.is_floating_point() || node.is_date() || node.is_time() ||
               node.is_date_time()) {
      std::ostringstream out;
      node.visit([&out](const auto& value) { out << value; });
      result.values[name] = out.str();
    } else {
      result.structured.insert(name);
    }
  }
  return result;
}

namespace {

// Walks the document without recursion. Aliases can make a small text a huge
// or cyclic graph, so the walk also stops after a bounded number of nodes.
const char* yamlShapeProblem(const YAML::Node& document) {
  constexpr std::size_t kMaxNodes = 1 << 20;
  std::vector<std::pair<YAML::Node, std::size_t>> pending{{document, 0}};
  std::size_t visited = 0;
  while (!pending.empty()) {
    auto [node, depth] = std::move(pending.back());
    pending.pop_back();
    if (++visited > kMaxNodes) return "more than a million values (aliases nested in aliases?)";
    if (depth > kMaxNesting) return kTooDeep;
    if (node.IsSequence()) {
      for (const auto& child : node) pending.emplace_back(child, depth + 1);
    } else if (node.IsMap()) {
      for (const auto& entry : node) {
        pending.emplace_back(entry.first, depth + 1);
        pending.emplace_back(entry.second, depth + 1);
      }
    }
  }
  return nullptr;
}

}  // namespace

ParsedConfig parseYaml(std::string_view text) {
  ParsedConfig result;
  YAML::Node document;
  try {
    document = YAML::Load(std::string(text));
  } catch (const YAML::DeepRecursion&) {
    result.error = kTooDeep;
    return result;
  } catch (const YAML::Exception& e) {
    result.error = strprintf("line %d, column %d: %s", e.mark.line + 1, e.mark.column + 1, e.msg.c_str());
    return result;
  }
  if (const char* problem = yamlShapeProblem(document)) {
    result.error = problem;
    return result;
  }
  if (document.IsNull()) return result;  // an empty file sets nothing
  if (!document.IsMap()) {
    result.error = "the top level is not a mapping";
    return result;
  }
  for (const auto& entry : document) {
    if (!entry.first.IsScalar()) continue;
    const std::string& key = entry.first.Scalar();
    const YAML::Node& value = entry.second;
    if (value.IsNull()) continue;
    if (!value.IsScalar()) {
      result.structured.insert(key);
      continue;
    }
    std::string scalar = value.Scalar();
    // Unquoted booleans in any of their spellings read as one form; quoted
    // text (tag "!") stays as written.
    if (value.Tag() != "!") {
      if (scalar == "true" || scalar == "True" || scalar == "TRUE") scalar = "true";
      if (scalar == "false" || scalar == "False" || scalar == "FALSE") scalar = "false";
    }
    result.values[key] = scalar;
  }
  return result;
}

namespace {

int iniEntry(void* user, const char* section, const char* name, const char* value) {
  auto& values = *static_cast<std::map<std::string, std::string>*>(user);
  std::string key = section[0] == '\0' ? std::string(name) : std::string(section) + "." + name;
  values[key] = value == nullptr ? "" : value;
  return 1;
}

}  // namespace

ParsedConfig parseIni(std::string_view text) {
  ParsedConfig result;
  // A heap line buffer as long as the whole text, so that no line is cut at
  // the library's default line length; no continuation lines, so an indented
  // line is an entry of its own and a repeated key replaces the earlier one.
  const std::string copy(text);
  ini_use_stack = false;
  ini_allow_realloc = false;
  ini_max_line = static_cast<int>(std::min<size_t>(copy.size() + 3, INT_MAX));
  ini_initial_alloc = ini_max_line;
  ini_allow_multiline = false;
  const int line = ini_parse_string(copy.c_str(), iniEntry, &result.values);
  if (line > 0) {
    result.error = strprintf("line %d: expected [section], name = value or name: value", line);
  } else if (line < 0) {
    result.error = "out of memory";
  }
  // The reader goes on past a bad line; what it took before must not be
  // used as though the file had been read.
  if (!result.error.empty()) result.values.clear();
  return result;
}

}  // namespace morvath::config_formats
