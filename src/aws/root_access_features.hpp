#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "aws/settings.hpp"
#include "core/result.hpp"

// Whether the Organization has enabled centralized root access: asked once,
// before the first AssumeRoot, so that a feature that is off is said once
// with how to turn it on, instead of as every account's refusal.
namespace morvath::aws {

class AwsClient;

// What AssumeRoot needs at all, and what removing root credentials needs.
inline constexpr std::string_view kRootSessions = "RootSessions";
inline constexpr std::string_view kRootCredentialsManagement = "RootCredentialsManagement";

// ListOrganizationsFeatures' answer.
struct OrganizationsFeatures {
  std::string organizationId;
  std::vector<std::string> enabled;  // EnabledFeatures, as listed
};
Result<OrganizationsFeatures> organizationsFeatures(std::string_view xml);

// IAM ListOrganizationsFeatures with the caller's credentials (a read).
Result<OrganizationsFeatures> listOrganizationsFeatures(AwsClient& client, const AwsCredentials& caller);

// What a run that needs `needed` makes of the answer (or of its failure).
struct FeaturesVerdict {
  // AssumeRoot cannot be granted: the run ends before it.
  bool stop = false;
  // What the operator is told: what is missing and how to enable it, or
  // why no verdict could be had; empty when everything needed is enabled.
  std::vector<std::string> lines;
};
FeaturesVerdict judgeFeatures(const Result<OrganizationsFeatures>& answer,
                              std::span<const std::string_view> needed);

// Asks once, on a connection of its own, and judges the answer.
FeaturesVerdict checkRootAccessFeatures(const AwsSettings& settings, const AwsCredentials& caller,
                                        std::span<const std::string_view> needed);

}  // namespace morvath::aws
