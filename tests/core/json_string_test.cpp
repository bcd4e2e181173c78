/*
 * Checks that jsonQuote turns any bytes into one JSON string literal. A table of cases fixes the
 * exact spelling of escapes and the handling of malformed UTF-8, and a round trip through a real
 * JSON parser confirms that the text survives.
 */
#include "core/json_string.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace morvath {
namespace {

struct QuoteCase {
  // Becomes part of the test name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  // A std::string rather than a literal pointer, so that a zero byte inside the input is kept.
  std::string input;
  std::string quoted;
};

class JsonQuoteTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(JsonQuoteTest, WritesTheExpectedLiteral) { EXPECT_EQ(jsonQuote(GetParam().input), GetParam().quoted); }

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonQuoteTest,
    testing::Values(QuoteCase{"empty", "", R"("")"}, QuoteCase{"plain", "alice", R"("alice")"},
                    QuoteCase{"quote_and_backslash", R"(a"b\c)", R"("a\"b\\c")"},
                    QuoteCase{"short_escapes", "a\nb\rc\td", R"("a\nb\rc\td")"},
                    QuoteCase{"other_controls", std::string("\0\x01\x08\x0c\x1f", 5),
                              R"("\u0000\u0001\u0008\u000c\u001f")"},
                    QuoteCase{"delete_is_kept", "\x7f", "\"\x7f\""},
                    QuoteCase{"html_characters", "<optional>&", R"("\u003coptional\u003e\u0026")"},
                    QuoteCase{"slash_and_quote_kept", "a/b'c", R"("a/b'c")"},
                    QuoteCase{"valid_utf8_kept", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x91",
                              "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x91\""},
                    QuoteCase{"line_separators", "a\xe2\x80\xa8z\xe2\x80\xa9", R"("a\u2028z\u2029")"},
                    QuoteCase{"lone_continuation", "a\x80z", R"("a\ufffdz")"},
                    QuoteCase{"truncated_sequence_at_end", "a\xe2\x82", R"("a\ufffd\ufffd")"},
                    QuoteCase{"truncated_sequence_inside", "\xe2\x82z", R"("\ufffd\ufffdz")"},
                    QuoteCase{"overlong_slash", "\xc0\xaf", R"("\ufffd\ufffd")"},
                    QuoteCase{"overlong_three_bytes", "\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},
                    QuoteCase{"surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
                    QuoteCase{"above_unicode_range", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
                    QuoteCase{"highest_code_point", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
                    QuoteCase{"invalid_lead_bytes", "\xf5\xff", R"("\ufffd\ufffd")"}),
    [](const testing::TestParamInfo<QuoteCase>& test) { return std::string(test.param.name); });

// Whatever the input, the result is one JSON string that reads back as the
// input (for well-formed UTF-8), so no byte can break out of the literal.
TEST(JsonQuote, ReadsBackAsTheSameTextForEveryAsciiCharacter) {
  std::string all;
  // Starts at the zero byte and stops before 0x80, where single bytes are no longer valid UTF-8.
  for (int c = 0; c < 0x80; ++c) all.push_back(static_cast<char>(c));
  const auto parsed = nlohmann::json::parse(jsonQuote(all));
  // Asserted first, because get would throw on a value that is not a string.
  ASSERT_TRUE(parsed.is_string());
  EXPECT_EQ(parsed.get<std::string>(), all);
}

}  // namespace
}  // namespace morvath
