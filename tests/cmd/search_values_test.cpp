// What the hidden completion command takes from the line being completed and
// offers from the cache.
#include "cmd/search_values.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvath::cmd {
namespace {

// A value may follow its flag as the next word, after "=" in the same word, or after a separate
// "=" word. Longer names that merely begin like a flag are ignored, a flag without a value gives
// empty text, and the last of repeated flags wins.
TEST(CompletionLineFlags, EverySpellingBashAndTheOtherShellsHandOver) {
  struct Case {
    std::vector<std::string> words;
    std::string config, cacheDir;
  };
  const std::vector<Case> cases = {
      {{"list", "--config", "a.yaml", "--cache-dir", "/c"}, "a.yaml", "/c"},
      {{"--config=a.yaml", "--cache-dir=/c", "list"}, "a.yaml", "/c"},
      {{"--config", "=", "a.yaml", "--cache-dir", "=", "/c"}, "a.yaml", "/c"},  // bash splits at "="
      {{"--configure", "x", "--cache-directory=y"}, "", ""},
      {{"list", "--config"}, "", ""},  // its value is still being typed
      {{"--config", "a", "--config", "b"}, "b", ""},
  };
  for (const auto& c : cases) {
    const auto found = completionLineFlags(c.words);
    EXPECT_EQ(found.config, c.config) << testing::PrintToString(c.words);
    EXPECT_EQ(found.cacheDir, c.cacheDir) << testing::PrintToString(c.words);
  }
}

TEST(SearchValues, NumbersAndNamesOnceSorted) {
  cyberark::PasswordVaultAccounts accounts;
  // The repeated pair must appear once and the empty pair not at all. Numbers and names share one
  // sorted list, in which digits come before letters.
  for (const auto& [number, name] : std::vector<std::pair<std::string, std::string>>{
           {"222233334444", "Team B"}, {"111122223333", "Team A"}, {"222233334444", "Team B"}, {"", ""}}) {
    cyberark::PasswordVaultAccount a;
    a.platformAccount.awsAccountId = number;
    a.platformAccount.accountName = name;
    accounts.records.push_back(a);
  }
  EXPECT_THAT(searchValues(accounts),
              testing::ElementsAre("111122223333", "222233334444", "Team A", "Team B"));
}

}  // namespace
}  // namespace morvath::cmd
