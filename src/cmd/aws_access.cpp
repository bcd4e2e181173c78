#include "cmd/aws_access.hpp"

#include <cstdlib>
#include <vector>

#include "aws/answers.hpp"
#include "aws/endpoints.hpp"
#include "cmd/cli/command.hpp"
#include "cmd/end_run.hpp"
#include "cmd/settings_values.hpp"
#include "core/log.hpp"
#include "core/program_output.hpp"
#include "core/program_path.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"

extern char** environ;

namespace morvath::cmd {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

aws::AwsCredentials environmentCredentialsOrEnd() {
  aws::AwsCredentials credentials;
  credentials.accessKeyId = variable("AWS_ACCESS_KEY_ID");
  if (const char* secret = std::getenv("AWS_SECRET_ACCESS_KEY"))
    credentials.secretAccessKey = Secret(std::string_view(secret));
  if (const char* token = std::getenv("AWS_SESSION_TOKEN"))
    credentials.sessionToken = Secret(std::string_view(token));
  if (credentials.accessKeyId.empty() || credentials.secretAccessKey.empty()) {
    logFatal(
        "no AWS credentials: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY (and AWS_SESSION_TOKEN for "
        "temporary ones), or name a profile of the AWS CLI with --aws-profile");
  }
  valueOrEnd(aws::checkCredentials(credentials,
                                   "the environment (AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY, "
                                   "AWS_SESSION_TOKEN)"));
  return credentials;
}

}  // namespace

void addAwsFlags(Command& cmd, std::string_view profileHelp, std::string_view parallelHelp) {
  cmd.addTextFlag("aws-profile", std::string(profileHelp));
  if (!parallelHelp.empty()) cmd.addTextFlag("aws-parallel", std::string(parallelHelp), "4");
}

int awsParallelOrEnd(const Invocation& inv) {
  constexpr long kMostParallel = 32;
  const std::string text = inv.text("aws-parallel");
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 1 || value > kMostParallel)
    logFatal(strprintf("--aws-parallel must be a whole number from 1 to %ld: \"%s\"", kMostParallel,
                       text.c_str()));
  return static_cast<int>(value);
}

AwsAccess awsAccessOrEnd(const Invocation& inv) {
  AwsAccess access;
  access.caller = awsCredentialsOrEnd(inv.text("aws-profile"));
  access.settings = awsSettings(httpSettingsOrEnd());
  return access;
}

aws::AwsSettings awsSettings(const http::HttpSettings& http) {
  aws::AwsSettings settings;
  if (std::string region = variable("AWS_REGION"); !region.empty()) settings.region = std::move(region);
  settings.endpoint = variable("AWS_ENDPOINT_URL");
  for (auto service : {aws::Service::Organizations, aws::Service::Sts, aws::Service::Iam}) {
    const std::string id(aws::serviceId(service));
    if (std::string url = variable(("AWS_ENDPOINT_URL_" + id).c_str()); !url.empty())
      settings.endpoints[id] = std::move(url);
  }
  settings.caBundle = variable("AWS_CA_BUNDLE");
  settings.http = http;
  return settings;
}

aws::AwsCredentials awsCredentialsOrEnd(std::string_view profile) {
  if (profile.empty()) return environmentCredentialsOrEnd();
  const std::string name(profile);
  if (name.starts_with('-') || name.find_first_of(" \t\r\n") != std::string::npos)
    logFatal(strprintf("--aws-profile names no profile: \"%s\"", name.c_str()));
  const std::string path = findOnPath("aws");
  if (path.empty()) logFatal("--aws-profile needs the AWS CLI: no aws program in an absolute PATH entry");
  // The aws tool gets our environment without any secret of ours: it reads
  // the profile itself, and a key in the environment would win over it.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view key = text.substr(0, text.find('='));
    if (key == "AWS_ACCESS_KEY_ID" || key == "AWS_SECRET_ACCESS_KEY" || key == "AWS_SESSION_TOKEN" ||
        key == "AWS_SECURITY_TOKEN" || key == "AWS_PROFILE" || key == "PASSWORD")
      continue;
    environment.emplace_back(text);
  }
  // SSO and role profiles may take a while: the first call refreshes them.
  constexpr std::size_t kMostOutput = 64 * 1024;
  std::string said;
  Result<Secret> printed =
      runForSecret(path, {"aws", "configure", "export-credentials", "--profile", name, "--format", "process"},
                   kMostOutput, std::chrono::seconds(120), environment, &said);
  if (!printed) {
    Error error = prefixed(strprintf("the AWS CLI gave no credentials for the profile %s: ", name.c_str()),
                           printed.error());
    // What the AWS CLI said tells the operator what to do (an expired SSO
    // session names the command to run): its last lines, before ours.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < said.size();) {
      std::size_t end = said.find('\n', start);
      if (end == std::string::npos) end = said.size();
      std::string line = said.substr(start, end - start);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty()) lines.push_back(terminalSafe(line.substr(0, 300)));
      start = end + 1;
    }
    constexpr std::size_t kLinesShown = 5;
    for (std::size_t i = lines.size() > kLinesShown ? lines.size() - kLinesShown : 0; i < lines.size(); ++i)
      error.context.push_back("aws: " + lines[i]);
    addHint(error,
            strprintf("try aws configure export-credentials --profile %s (aws sso login for SSO profiles)",
                      name.c_str()));
    endRun(error);
  }
  return valueOrEnd(aws::processCredentials(printed.value().view()));
}

}  // namespace morvath::cmd
