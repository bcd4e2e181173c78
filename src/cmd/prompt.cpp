#include "cmd/prompt.hpp"

#include <cctype>
#include <string>

#include "core/ascii.hpp"
#include "core/console.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"

namespace morvath::cmd {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

void pauseUntilEnter(std::string_view prompt) {
  out(prompt);
  readLine();
}

bool confirmed(std::string_view prompt, std::string_view expected) {
  outf("%s -> ", prompt);
  const std::string answer(trimmed(asciiLower(readLine().value_or(""))));
  if (settings::getBool("debug")) outf("<%s> <%s>\n", answer, expected);
  return answer == asciiLower(expected);
}

}  // namespace morvath::cmd
