#pragma once

#include <string>
#include <string_view>

#include "aws/settings.hpp"
#include "core/result.hpp"

namespace morvath::aws {

enum class Service { Organizations, Sts, Iam };

// Where a service's requests go and how they are signed.
struct Endpoint {
  std::string url;  // https://host[:port]/
  std::string signingRegion;
  std::string signingName;  // "sts", "iam", "organizations"
};

// The service's override (AWS_ENDPOINT_URL_<ID>), else the general one, else
// AWS's address: Organizations and IAM are global and signed for us-east-1,
// STS is regional because AssumeRoot is served only by regional endpoints.
// Only https addresses are taken.
Result<Endpoint> endpointFor(Service service, const AwsSettings& settings);

// "ORGANIZATIONS", "STS", "IAM": the service id as the variables spell it.
std::string_view serviceId(Service service);

}  // namespace morvath::aws
