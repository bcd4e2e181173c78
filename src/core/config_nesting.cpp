#include "core/config_nesting.hpp"

#include <vector>

namespace morvath::config_formats {
namespace {

// Position after the string that starts at `at` (at the quote), or the end.
std::size_t skipBasicString(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

}  // namespace

bool jsonNestingWithin(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      i = skipBasicString(text, i);
      continue;
    }
    if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
    ++i;
  }
  return true;
}

bool tomlNestingWithin(std::string_view text, std::size_t limit) {
  // Each open bracket holds the depth it adds: itself and the dots of the key
  // that led to it; `dots` counts the dots of the key being read.
  std::vector<std::size_t> open;
  std::size_t below = 0;
  std::size_t dots = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("\"\"\"") || rest.starts_with("'''")) {
      const auto end = text.find(rest.substr(0, 3), i + 3);
      i = end == std::string_view::npos ? text.size() : end + 3;
      continue;
    }
    if (c == '"') {
      i = skipBasicString(text, i);
      continue;
    }
    if (c == '\'') {
      const auto end = text.find('\'', i + 1);
      i = end == std::string_view::npos ? text.size() : end + 1;
      continue;
    }
    if (c == '#') {
      const auto end = text.find('\n', i);
      i = end == std::string_view::npos ? text.size() : end;
      continue;
    }
    if (c == '.') {
      ++dots;
    } else if (c == '[' || c == '{') {
      open.push_back(dots + 1);
      below += dots + 1;
      dots = 0;
    } else if ((c == ']' || c == '}') && !open.empty()) {
      // A table header's dots count until its closing bracket.
      if (below + dots > limit) return false;
      below -= open.back();
      open.pop_back();
      dots = 0;
    } else if (c == ',' || c == '\n') {
      dots = 0;
    }
    if (below + dots > limit) return false;
    ++i;
  }
  return true;
}

}  // namespace morvath::config_formats
