#pragma once

#include <string>
#include <string_view>

// Locale-free ASCII helpers: the vault's and the settings' spellings are ASCII.
namespace morvath {

inline constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string asciiLower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = asciiLower(c);
  return result;
}

inline constexpr char asciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string asciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = asciiUpper(c);
  return result;
}

inline constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

inline constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

// The value of a hexadecimal digit in either case; -1 for any other character.
inline constexpr int hexDigitValue(char c) {
  if (isAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Without the blanks and tabs at either end and the line break at the end
// (a header line as libcurl hands it over, a setting as it was typed).
inline constexpr std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// True when `text` is `count` ASCII digits.
inline constexpr bool isDigits(std::string_view text, std::size_t minCount, std::size_t maxCount) {
  if (text.size() < minCount || text.size() > maxCount) return false;
  for (const char c : text)
    if (!isAsciiDigit(c)) return false;
  return true;
}

}  // namespace morvath
