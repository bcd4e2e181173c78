#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/aws_findings.hpp"
#include "aws/client.hpp"
#include "cyberark/accounts.hpp"
#include "seal/root_credentials.hpp"

namespace morvath::audit {

// The root user's facts as the seal keeps them (no last use).
seal::RootCredentials credentialsOf(const aws::RootFacts& facts);

// The audit's lines of one account made to tell of the seal's mark on its
// pair: a sealed pair is no stale one, and root credentials that are back
// since the seal are a finding. `root` absent: AWS's root user was not read.
// `found` learns the seal's date and loses what the seal explains.
void addSealFindings(std::string_view accountNumber, const cyberark::AccountGroup& records,
                     const std::optional<aws::RootFacts>& root, AwsFindings& found,
                     std::vector<std::string>& findings, std::vector<std::string>& notes);

}  // namespace morvath::audit
