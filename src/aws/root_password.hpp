#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "aws/answers.hpp"
#include "aws/settings.hpp"
#include "core/result.hpp"

// Giving a member account's root user a password again: AWS lets a root
// session of the password task create a login profile without a password,
// which allows the root user to set one through "Forgot password" and the
// link AWS e-mails to the account's address. AWS enrols no root MFA device
// through its API; the console does, and the audit task reads it back.
namespace morvath::aws {

class AwsClient;

struct Organization {
  std::string managementAccount;
  std::vector<OrganizationAccount> accounts;
};

enum class LoginProfile {
  Created,  // AWS made one: the root user may now recover a password
  Existed,  // the root user already had one (EntityAlreadyExists)
};

// The requests of a recovery, with the caller's credentials (the management
// account's or a delegated administrator's), on a connection of its own.
class RootRecovery {
 public:
  // The caller's credentials are copied, to be wiped with this object.
  RootRecovery(AwsSettings settings, const AwsCredentials& caller);
  ~RootRecovery();
  RootRecovery(RootRecovery&&) noexcept;
  RootRecovery& operator=(RootRecovery&&) noexcept;

  // The management account and every account of the Organization.
  Result<Organization> organization();
  // AssumeRoot under the password task policy, then CreateLoginProfile
  // without a password and without a user name, as AWS requires of a root
  // session. Sent once: one that got no answer is settled by GetLoginProfile
  // in the same session, never by sending it again. A refusal is an Error
  // with AWS's code.
  Result<LoginProfile> allowPasswordRecovery(std::string_view accountNumber);
  // The virtual MFA devices AWS lists for the root user, read through the
  // audit task policy.
  Result<std::vector<std::string>> virtualMfaDevices(std::string_view accountNumber);

 private:
  std::unique_ptr<AwsClient> client_;
  AwsCredentials caller_;
};

}  // namespace morvath::aws
