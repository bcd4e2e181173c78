#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "aws/answers.hpp"
#include "aws/root_recovery.hpp"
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

// The requests of a recovery, with the caller's credentials (the management
// account's or a delegated administrator's), on a connection of its own.
class RootRecovery final : public RecoveryCalls {
 public:
  // The caller's credentials are copied, to be wiped with this object.
  RootRecovery(AwsSettings settings, const AwsCredentials& caller);
  ~RootRecovery();
  RootRecovery(RootRecovery&&) noexcept;
  RootRecovery& operator=(RootRecovery&&) noexcept;

  // The management account and every account of the Organization.
  Result<Organization> organization();

  Result<AwsCredentials> passwordSession(std::string_view accountNumber) override;
  Result<std::string> iam(const AwsCredentials& root, std::string_view accountNumber, std::string_view action,
                          std::string_view body, http::Delivery delivery) override;
  Result<std::vector<std::string>> virtualMfaDevices(std::string_view accountNumber) override;

 private:
  std::unique_ptr<AwsClient> client_;
  AwsCredentials caller_;
};

}  // namespace morvath::aws
