#pragma once

#include <chrono>
#include <string_view>

#include "aws/settings.hpp"
#include "http/http_settings.hpp"

// AWS reached the way its own tools reach it: the standard variables, or a
// profile of the AWS CLI.
namespace morvath::cmd {

class Command;
class Invocation;

// --aws-profile, and with `parallelHelp` also --aws-parallel (default 4).
void addAwsFlags(Command& cmd, std::string_view profileHelp, std::string_view parallelHelp = {});

// --aws-parallel: a whole number from 1 to 32, or the run ends.
int awsParallelOrEnd(const Invocation& inv);

// A run's way to AWS: where it goes and whose credentials it signs with.
struct AwsAccess {
  aws::AwsSettings settings;
  aws::AwsCredentials caller;
};

// awsSettings with the run's HTTP settings, and the credentials of
// --aws-profile or the environment (awsCredentialsOrEnd).
AwsAccess awsAccessOrEnd(const Invocation& inv);

// AWS_REGION (default us-east-1), AWS_ENDPOINT_URL, AWS_ENDPOINT_URL_<SERVICE>
// and AWS_CA_BUNDLE, with the run's HTTP settings.
aws::AwsSettings awsSettings(const http::HttpSettings& http);

// From AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and AWS_SESSION_TOKEN when
// `profile` is empty, else from the AWS CLI's export of the profile. Ends the
// run when there are none.
aws::AwsCredentials awsCredentialsOrEnd(std::string_view profile);

}  // namespace morvath::cmd
