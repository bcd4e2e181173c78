#include "aws/root_access_features.hpp"

#include <algorithm>
#include <pugixml.hpp>

#include "aws/client.hpp"
#include "aws/query_form.hpp"

namespace morvath::aws {
namespace {

// IAM's newer errors carry their shape's name as the code
// ("ServiceAccessNotEnabledException"); the API reference names them without
// the suffix. Either is taken.
bool hasCode(const Error& error, std::string_view name) {
  return error.kind == Error::Kind::Refused &&
         (error.code == name || error.code == std::string(name) + "Exception");
}

struct FeatureHelp {
  std::string_view name;
  std::string_view what;
  std::string_view command;
};
constexpr FeatureHelp kHelp[] = {
    {kRootSessions, "privileged root tasks in member accounts, which AssumeRoot needs",
     "aws iam enable-organizations-root-sessions"},
    {kRootCredentialsManagement,
     "managing the root credentials of member accounts, which removing them needs",
     "aws iam enable-organizations-root-credentials-management"},
};

const FeatureHelp* helpFor(std::string_view name) {
  for (const auto& help : kHelp)
    if (help.name == name) return &help;
  return nullptr;
}

constexpr std::string_view kTrustedAccess =
    "aws organizations enable-aws-service-access --service-principal iam.amazonaws.com";

}  // namespace

Result<OrganizationsFeatures> organizationsFeatures(std::string_view xml) {
  pugi::xml_document doc;
  const pugi::xml_node result =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)
          ? doc.child("ListOrganizationsFeaturesResponse").child("ListOrganizationsFeaturesResult")
          : pugi::xml_node();
  if (!result)
    return Error{.kind = Error::Kind::Answer,
                 .message = "AWS answered something that is not the Organization's features"};
  OrganizationsFeatures features{.organizationId = result.child_value("OrganizationId"), .enabled = {}};
  for (const pugi::xml_node member : result.child("EnabledFeatures").children("member"))
    features.enabled.emplace_back(member.child_value());
  return features;
}

Result<OrganizationsFeatures> listOrganizationsFeatures(AwsClient& client, const AwsCredentials& caller) {
  auto answer = client.call(Service::Iam, caller, "ListOrganizationsFeatures",
                            "Action=ListOrganizationsFeatures&Version=" + std::string(kIamVersion));
  if (!answer) return answer.error();
  auto features = organizationsFeatures(answer.value());
  if (!features) {
    Error error = features.error();
    error.summary = requestName(Service::Iam, "ListOrganizationsFeatures", {}) + ": " + error.message;
    return error;
  }
  return features;
}

FeaturesVerdict judgeFeatures(const Result<OrganizationsFeatures>& answer,
                              std::span<const std::string_view> needed) {
  // Needed and not listed; every one when there is no answer.
  std::vector<std::string_view> missing;
  for (const std::string_view name : needed)
    if (!answer || std::find(answer.value().enabled.begin(), answer.value().enabled.end(), name) ==
                       answer.value().enabled.end())
      missing.push_back(name);
  std::string commands;
  for (const std::string_view name : missing)
    if (const FeatureHelp* help = helpFor(name); help != nullptr)
      commands += (commands.empty() ? "" : "; ") + std::string(help->command);

  FeaturesVerdict verdict;
  if (answer) {
    for (const std::string_view name : missing) {
      const FeatureHelp* help = helpFor(name);
      verdict.lines.push_back("Centralized root access: the Organization has not enabled " +
                              std::string(name) +
                              (help != nullptr ? " (" + std::string(help->what) + ")" : std::string()));
    }
    if (!missing.empty()) {
      verdict.stop = true;
      verdict.lines.push_back("Enable it from the management account: " + commands +
                              " (aws iam list-organizations-features shows what is enabled)");
    }
    return verdict;
  }
  const Error& error = answer.error();
  if (hasCode(error, "ServiceAccessNotEnabled")) {
    verdict.stop = true;
    verdict.lines = {
        "Centralized root access: trusted access for IAM is not enabled in AWS Organizations (" + error.code +
            ")",
        "Enable it from the management account: " + std::string(kTrustedAccess) + "; " + commands};
  } else if (hasCode(error, "OrganizationNotInAllFeaturesMode")) {
    verdict.stop = true;
    verdict.lines = {"Centralized root access: the Organization does not have all features enabled (" +
                     error.code + "), which centralized root access needs"};
  } else {
    // A delegated administrator may lack iam:ListOrganizationsFeatures and
    // still be granted AssumeRoot: no verdict, AssumeRoot decides.
    verdict.lines = {"Cannot tell whether centralized root access is enabled (" + lastLine(error) +
                     "); going on, AssumeRoot decides"};
  }
  return verdict;
}

FeaturesVerdict checkRootAccessFeatures(const AwsSettings& settings, const AwsCredentials& caller,
                                        std::span<const std::string_view> needed) {
  AwsClient client(settings);
  return judgeFeatures(listOrganizationsFeatures(client, caller), needed);
}

}  // namespace morvath::aws
