#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace morvath::test {

// Compares two secrets and, when they differ, says where without printing
// either: a failing test must not put a password in the CI log.
inline ::testing::AssertionResult sameSecret(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto parted = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return ::testing::AssertionFailure()
         << "the secrets differ: " << actual.size() << " bytes instead of " << expected.size()
         << ", first difference at byte " << (parted.first - actual.begin()) + 1;
}

}  // namespace morvath::test
