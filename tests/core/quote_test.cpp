#include "core/quote.hpp"

#include <gtest/gtest.h>

namespace morvath {
namespace {

TEST(QuoteText, EscapesQuotesBackslashesAndUnprintableBytes) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", R"("")"},
      {"/home/a b/.morvath", R"("/home/a b/.morvath")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {std::string("\x01\x1b\x7f", 3) + std::string(1, '\0'), R"("\x01\x1b\x7f\x00")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},     // valid UTF-8 stays
      {"bad\xff\xc3", R"("bad\xff\xc3")"},    // invalid and cut sequences are escaped
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // an encoded surrogate is not valid UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(quoteText(c.in), c.out);
}

}  // namespace
}  // namespace morvath
