// The end-to-end harness itself: the configuration it writes for a run against
// the stand-in vault is the one the binary reads, and a run that needs no vault
// sends it nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/vaultsim.hpp"

namespace morvath::test {
namespace {

TEST(VaultHarness, BinaryReadsTheWrittenConfiguration) {
  VaultSim vault;
  TempHome home;
  const auto result = runMorvath(vault, home, {"migrate"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "Using config file: " + (home.path() / ".morvath.yaml").string() + "\nmigrate called\n");
  EXPECT_THAT(result.out + result.err, testing::Not(testing::HasSubstr(vault.password())));
  EXPECT_TRUE(vault.requests().empty());
}

}  // namespace
}  // namespace morvath::test
