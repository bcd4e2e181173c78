#include "aws/task_policies.hpp"

#include "aws/endpoints.hpp"

namespace morvath::aws {

std::string taskPolicyArn(const AwsSettings& settings, std::string_view name) {
  return "arn:" + std::string(partitionOf(settings.region)) + ":iam::aws:policy/root-task/" +
         std::string(name);
}

}  // namespace morvath::aws
