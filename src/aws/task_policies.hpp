#pragma once

#include <string>
#include <string_view>

#include "aws/settings.hpp"

// The task policies sts:AssumeRoot is asked for: each limits the member
// account's root session to one task.
namespace morvath::aws {

// Reads the root user's credentials (the audit, and a seal's plan and check).
inline constexpr std::string_view kAuditRootPolicy = "IAMAuditRootUserCredentials";
// Deletes them (a seal's apply).
inline constexpr std::string_view kDeleteRootPolicy = "IAMDeleteRootUserCredentials";
// Allows only CreateLoginProfile and GetLoginProfile (a recovery).
inline constexpr std::string_view kCreatePasswordPolicy = "IAMCreateRootUserPassword";

// "arn:<partition>:iam::aws:policy/root-task/<name>" for the settings' region.
std::string taskPolicyArn(const AwsSettings& settings, std::string_view name);

}  // namespace morvath::aws
