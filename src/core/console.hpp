#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/strprintf.hpp"

namespace morvath {

// Results, tables, prompts and progress go to standard output and must reach
// the terminal at once (prompts and the OTP line end without a line break).
void out(std::string_view text);
template <class... Args>
void outf(format_detail::CheckedFormat<std::type_identity_t<Args>...> format, const Args&... args) {
  out(strprintf<Args...>(format, args...));
}

// While on, out() and outf() write to standard error instead, so that standard
// output carries nothing but the one document of a machine-readable result.
void divertOutputToStderr(bool on);
// Writes to standard output whatever the diversion.
void outDocument(std::string_view text);

// Reads one line of standard input without its line break; nullopt at end of
// input with nothing read.
std::optional<std::string> readLine();

}  // namespace morvath
