#pragma once

#include <span>
#include <string_view>

#include "aws/settings.hpp"

namespace morvath::cmd {

// Asks once, before the first AssumeRoot, whether the Organization has
// enabled the features of centralized root access that `needed` names. One
// that is off ends the run, saying which and how to enable it; no answer
// (the caller may not ask, or AWS failed) is said once and the run goes on.
void requireRootAccessFeaturesOrEnd(const aws::AwsSettings& settings, const aws::AwsCredentials& caller,
                                    std::span<const std::string_view> needed);

// The same question for a run that can do part of its work without
// AssumeRoot: a feature that is off is said, and the answer is false.
bool rootAccessFeaturesEnabled(const aws::AwsSettings& settings, const aws::AwsCredentials& caller,
                               std::span<const std::string_view> needed);

}  // namespace morvath::cmd
