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
      {"gpj\xe2\x80\xae.exe \xe2\x81\xa6x\xe2\x81\xa9 \xe2\x80\x8f \xd8\x9c",
       R"(gpj\u202e.exe \u2066x\u2069 \u200f \u061c)"},        // bidirectional controls
      {"\xe2\x80\x8b zero width", "\xe2\x80\x8b zero width"},  // not a bidirectional control: stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminalSafe(c.in), c.out) << c.out;
    EXPECT_EQ(isTerminalSafe(c.in), c.in == c.out) << c.out;
  }
}

// Plain text is checked a word at a time: every byte value at every place in
// a word, and across a word's border, must still be seen.
TEST(TerminalSafe, SeesEveryByteAtEveryPlace) {
  for (int value = 0; value < 256; ++value) {
    const bool plain = (value >= 0x20 && value < 0x7f) || value == '\t';
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, 'a');
      text[at] = static_cast<char>(value);
      ASSERT_EQ(isTerminalSafe(text), plain) << value << " at " << at;
      std::string storage;
      ASSERT_EQ(terminalSafeLines(text, storage) == text, plain || value == '\n') << value << " at " << at;
    }
  }
}

TEST(TerminalSafeLines, KeepsLineBreaksAndReturnsSafeTextUncopied) {
  std::string storage;
  const std::string plain = "Account Name : prod\nUser Name : root@x\n";
  const std::string_view same = terminalSafeLines(plain, storage);
  EXPECT_EQ(same.data(), plain.data());
  EXPECT_EQ(terminalSafeLines("a\x1b[31m\nb\rc\n", storage), "a\\x1b[31m\nb\\x0dc\n");
  EXPECT_EQ(terminalSafeLines("caf\xc3\xa9\n", storage), "caf\xc3\xa9\n");
}

}  // namespace
}  // namespace morvath
