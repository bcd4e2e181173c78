// A Secret keeps its text intact while it grows and moves, and leaves no copy
// behind in the strings it came from.
#include "core/secret.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace morvath {
namespace {

// Every byte of the string's buffer, also past its end, is zero.
bool bufferWiped(const std::string& text) {
  return std::all_of(text.data(), text.data() + text.capacity(), [](char c) { return c == '\0'; });
}

TEST(Secret, TakesOverAStringAndWipesWhatItLeaves) {
  for (const std::string& original : {std::string("short"), std::string(100, 'k')}) {
    std::string source = original;
    Secret secret(std::move(source));
    EXPECT_EQ(secret.view(), original);
    EXPECT_TRUE(bufferWiped(source)) << original.size() << " characters";

    Secret moved(std::move(secret));
    EXPECT_EQ(moved.view(), original);
    EXPECT_TRUE(secret.empty());
    EXPECT_TRUE(bufferWiped(secret.str()));

    Secret assigned(std::string_view("old"));
    assigned = std::move(moved);
    EXPECT_EQ(assigned.view(), original);
    EXPECT_TRUE(bufferWiped(moved.str()));
  }
}

TEST(Secret, GrowsAndShrinksWithoutLosingOrKeepingText) {
  Secret secret;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    secret.push_back(c);
    expected.push_back(c);
  }
  secret.append("tail\r");
  expected += "tail\r";
  EXPECT_EQ(secret.view(), expected);
  secret.dropBack(1);
  EXPECT_EQ(secret.view(), expected.substr(0, expected.size() - 1));
  // The dropped byte is gone from the buffer, not only from the size.
  EXPECT_EQ(secret.str().data()[secret.size()], '\0');
  secret.wipe();
  EXPECT_TRUE(secret.empty());
  EXPECT_TRUE(bufferWiped(secret.str()));
}

TEST(Secret, WipeStringReachesPastAShorterValue) {
  std::string text(64, 's');
  text = "x";  // the old secret still fills the rest of the buffer
  wipeString(text);
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(bufferWiped(text));
}

TEST(Secret, EqualInConstantTime) {
  EXPECT_TRUE(equalInConstantTime("", ""));
  EXPECT_TRUE(equalInConstantTime("abc", "abc"));
  EXPECT_FALSE(equalInConstantTime("abc", "abd"));
  EXPECT_FALSE(equalInConstantTime("abc", "ab"));
  EXPECT_FALSE(equalInConstantTime("", "a"));
  EXPECT_TRUE(equalInConstantTime(std::string_view("a\0b", 3), std::string_view("a\0b", 3)));
  EXPECT_FALSE(equalInConstantTime(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

}  // namespace
}  // namespace morvath
