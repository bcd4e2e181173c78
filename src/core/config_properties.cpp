// Java-style .properties files: "key=value", "key: value" or "key value";
// comment lines start with # or !; a line ending in an odd number of
// backslashes continues on the next line (its leading blanks dropped);
// escapes \t \n \r \f \uXXXX, and a backslash before any other character
// stands for that character.
#include <algorithm>
#include <string>
#include <vector>

#include "core/ascii.hpp"
#include "core/config_formats.hpp"
#include "core/strprintf.hpp"

namespace morvath::config_formats {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

struct LogicalLine {
  std::string text;
  int firstLine;  // 1-based number of the line it starts on
};

std::vector<std::string_view> naturalLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool endsInContinuation(std::string_view line) {
  size_t backslashes = 0;
  while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

std::string_view dropLeadingBlanks(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  return line.substr(i);
}

// Joins continued lines; drops blank and comment lines. Backslashes other
// than the joining ones are kept for the escape decoder.
std::vector<LogicalLine> logicalLines(std::string_view text) {
  const auto lines = naturalLines(text);
  std::vector<LogicalLine> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = dropLeadingBlanks(lines[i]);
    if (line.empty() || line[0] == '#' || line[0] == '!') continue;
    LogicalLine logical{std::string(), static_cast<int>(i + 1)};
    while (endsInContinuation(line)) {
      logical.text.append(line.substr(0, line.size() - 1));
      if (++i == lines.size()) {
        line = {};
        break;
      }
      line = dropLeadingBlanks(lines[i]);
    }
    logical.text.append(line);
    out.push_back(std::move(logical));
  }
  return out;
}

// Decodes escapes in a key or value; false on a malformed \uXXXX.
bool unescape(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      if (text[i] != '\\') out.push_back(text[i]);
      continue;
    }
    const char c = text[++i];
    if (const auto control = controlEscape(c)) {
      out.push_back(*control);
      continue;
    }
    switch (c) {
      case 'f':
        out.push_back('\f');
        break;
      case 'u': {
        long unit = unicodeEscapeAt(text, i + 1);
        if (unit < 0) return false;
        i += 4;
        // A high surrogate followed by an escaped low surrogate is one character.
        if (unit >= 0xd800 && unit <= 0xdbff && i + 2 < text.size() && text[i + 1] == '\\' &&
            text[i + 2] == 'u') {
          const long low = unicodeEscapeAt(text, i + 3);
          if (low >= 0xdc00 && low <= 0xdfff) {
            unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
            i += 6;
          }
        }
        if (unit >= 0xd800 && unit <= 0xdfff) unit = 0xfffd;
        appendUtf8(out, static_cast<unsigned int>(unit));
        break;
      }
      default:
        out.push_back(c);
    }
  }
  return true;
}

}  // namespace

ParsedConfig parseProperties(std::string_view text) {
  ParsedConfig result;
  for (const LogicalLine& line : logicalLines(text)) {
    const std::string_view s = line.text;
    // The key ends at the first unescaped blank, "=" or ":".
    size_t end = 0;
    while (end < s.size() && !isBlank(s[end]) && s[end] != '=' && s[end] != ':') {
      end += s[end] == '\\' ? 2 : 1;
    }
    end = std::min(end, s.size());
    size_t value = end;
    while (value < s.size() && isBlank(s[value])) ++value;
    if (value < s.size() && (s[value] == '=' || s[value] == ':')) ++value;
    while (value < s.size() && isBlank(s[value])) ++value;

    std::string key;
    std::string decoded;
    if (!unescape(s.substr(0, end), key) || !unescape(s.substr(value), decoded)) {
      result.values.clear();
      result.error = strprintf("line %d: malformed \\uXXXX escape", line.firstLine);
      return result;
    }
    result.values[key] = decoded;
  }
  return result;
}

}  // namespace morvath::config_formats
