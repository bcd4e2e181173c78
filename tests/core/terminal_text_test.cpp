#include "core/terminal_text.hpp"

#include <gtest/gtest.h>

namespace morvath {
namespace {

TEST(TerminalSafe, EscapesWhatATerminalWouldObey) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"AWS-Root prod\tname", "AWS-Root prod\tname"},  // tab is kept
      {"a\x1b]0;owned\x07z", R"(a\x1b]0;owned\x07z)"},
      {"\x1b[2J\x1b[H", R"(\x1b[2J\x1b[H)"},
      {std::string("nul\0end", 7), R"(nul\x00end)"},
      {"line\nbreak\rreturn\x7f", R"(line\x0abreak\x0dreturn\x7f)"},
      {"c1 \xc2\x9b"
       "31m",
       R"(c1 \x9b31m)"},                        // U+009B, the one-byte CSI
      {"lone \x9b byte", R"(lone \x9b byte)"},  // not UTF-8: escaped as a byte
      {"caf\xc3\xa9 \xe2\x82\xac \xc2\xa0", "caf\xc3\xa9 \xe2\x82\xac \xc2\xa0"},  // printable UTF-8 stays
      {"cut \xe2\x82", R"(cut \xe2\x82)"},
      {R"(domain\user)", R"(domain\user)"},  // backslashes stay
  };
  for (const auto& c : cases) EXPECT_EQ(terminalSafe(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace morvath
