// The layered store itself: which layer answers a key.
#include "core/settings.hpp"

#include <gtest/gtest.h>

#include "support/in_process.hpp"

namespace morvath::settings {
namespace {

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  test::ScopedEnv cacheDir{"CACHE-DIR", std::nullopt};
  test::ScopedEnv safe{"SAFE", std::nullopt};
};

TEST_F(SettingsTest, LayersInOrder) {
  EXPECT_EQ(getString("cache-dir"), "");
  bindFlagDefault("cache-dir", "/default");
  EXPECT_EQ(getString("cache-dir"), "/default");
  setFileValues({{"Cache-Dir", "/file"}});
  EXPECT_EQ(getString("cache-dir"), "/file");
  test::ScopedEnv env("CACHE-DIR", "/env");
  EXPECT_EQ(getString("cache-dir"), "/file")
      << "the environment is read only once initConfigOrEnd switches it on";
  enableEnvironment(true);
  EXPECT_EQ(getString("cache-dir"), "/env");
  EXPECT_EQ(getString("CACHE-DIR"), "/env") << "keys are case-insensitive";
  setFlagValue("cache-dir", "/flag");
  EXPECT_EQ(getString("cache-dir"), "/flag");
  reset();
  EXPECT_EQ(getString("cache-dir"), "");
}

TEST_F(SettingsTest, EmptyEnvironmentCountsAsUnset) {
  enableEnvironment(true);
  setFileValues({{"SAFE", "fromfile"}});
  test::ScopedEnv empty("SAFE", "");
  EXPECT_EQ(getString("safe"), "fromfile");
}

TEST_F(SettingsTest, FlagGivenEmptyStillWins) {
  enableEnvironment(true);
  test::ScopedEnv env("SAFE", "env");
  setFlagValue("safe", "");
  EXPECT_EQ(getString("safe"), "");
}

TEST_F(SettingsTest, BooleanTexts) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_TRUE(parseBool(t)) << t;
  for (const char* f : {"", "0", "f", "false", "yes", "y", "on", "tRUE", " true", "2"})
    EXPECT_FALSE(parseBool(f)) << f;
}

}  // namespace
}  // namespace morvath::settings
