#include "aws/endpoints.hpp"

#include "core/ascii.hpp"
#include "core/strprintf.hpp"

namespace morvath::aws {

std::string_view serviceId(Service service) {
  switch (service) {
    case Service::Organizations:
      return "ORGANIZATIONS";
    case Service::Sts:
      return "STS";
    case Service::Iam:
      return "IAM";
  }
  return "";
}

Result<Endpoint> endpointFor(Service service, const AwsSettings& settings) {
  // The region becomes part of a host name.
  const bool regionName =
      !settings.region.empty() &&
      settings.region.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
  if (!regionName) {
    return Error{.kind = Error::Kind::Setting,
                 .message = strprintf("AWS_REGION names no region: \"%s\"", settings.region.c_str())};
  }
  Endpoint endpoint;
  endpoint.signingName = asciiLower(serviceId(service));
  endpoint.signingRegion = service == Service::Sts ? settings.region : "us-east-1";
  const auto named = settings.endpoints.find(std::string(serviceId(service)));
  std::string variable = "AWS_ENDPOINT_URL";
  std::string url;
  if (named != settings.endpoints.end() && !named->second.empty()) {
    url = named->second;
    variable += "_" + std::string(serviceId(service));
  } else if (!settings.endpoint.empty()) {
    url = settings.endpoint;
  } else {
    switch (service) {
      case Service::Organizations:
        url = "https://organizations.us-east-1.amazonaws.com";
        break;
      case Service::Sts:
        url = "https://sts." + settings.region + ".amazonaws.com";
        break;
      case Service::Iam:
        url = "https://iam.amazonaws.com";
        break;
    }
  }
  if (asciiLower(url.substr(0, 8)) != "https://" || url.size() == 8 ||
      url.find_first_of(" ?#\r\n", 8) != std::string::npos) {
    return Error{.kind = Error::Kind::Setting,
                 .message = strprintf("%s must be an https:// address (it is \"%s\"): requests to AWS are "
                                      "never sent unencrypted",
                                      variable.c_str(), url.c_str())};
  }
  while (url.ends_with('/')) url.pop_back();
  endpoint.url = url + "/";
  return endpoint;
}

}  // namespace morvath::aws
