// audit --aws against moto_server, an independent emulator of Organizations
// and IAM, behind awssim's front (which checks every signature and answers
// AssumeRoot, the emulator having none). The Organization is made with boto3,
// AWS's own Python client, so neither the data nor the answers are ours.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/awssim.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"
#include "support/vault_record.hpp"
#include "support/vaultsim.hpp"

namespace morvath::test {
namespace {

using nlohmann::json;
using testing::HasSubstr;
using testing::Not;

// moto_server where pip or pyenv put it; empty when it is not installed.
std::filesystem::path motoServer() {
  std::vector<std::filesystem::path> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream in(path);
    for (std::string dir; std::getline(in, dir, ':');)
      if (!dir.empty()) dirs.emplace_back(dir);
  }
  if (const char* home = std::getenv("HOME")) dirs.push_back(std::filesystem::path(home) / ".pyenv/shims");
  dirs.emplace_back("/root/.pyenv/shims");
  for (const auto& dir : dirs)
    if (::access((dir / "moto_server").c_str(), X_OK) == 0) return dir / "moto_server";
  return {};
}

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// Made with boto3 against the emulator: an Organization of four member
// accounts, the root user of each modelled as its IAM user "root".
constexpr const char* kSeed = R"(import json, sys, boto3
url = sys.argv[1]
def client(name, account=None):
    c = boto3.client(name, endpoint_url=url, region_name="us-east-1",
                     aws_access_key_id="AKIAIOSFODNN7EXAMPLE", aws_secret_access_key="seed")
    if account:
        c.meta.events.register("before-sign.*.*",
            lambda request, **kw: request.headers.__setitem__("x-moto-account-id", account))
    return c
org = client("organizations")
org.create_organization(FeatureSet="ALL")
ids = {}
for name in ["clean", "keys", "closed", "hardware"]:
    status = org.create_account(Email=name + "@example.com", AccountName=name)["CreateAccountStatus"]
    ids[name] = status["AccountId"]
for name, account in list(ids.items()):
    iam = client("iam", account)
    iam.create_user(UserName="root")
    if name != "keys":
        iam.create_login_profile(UserName="root", Password="Seed-Passw0rd!")
    if name in ("clean", "closed"):
        device = iam.create_virtual_mfa_device(VirtualMFADeviceName="root-mfa")["VirtualMFADevice"]
        iam.enable_mfa_device(UserName="root", SerialNumber=device["SerialNumber"],
                              AuthenticationCode1="123456", AuthenticationCode2="654321")
    if name == "hardware":
        iam.enable_mfa_device(UserName="root", SerialNumber="GAHT12345678",
                              AuthenticationCode1="123456", AuthenticationCode2="654321")
    if name == "keys":
        ids["keyId"] = iam.create_access_key(UserName="root")["AccessKey"]["AccessKeyId"]
org.close_account(AccountId=ids["closed"])
ids["management"] = org.describe_organization()["Organization"]["MasterAccountId"]
print(json.dumps(ids))
)";

json pair(const std::string& number, const std::string& name) {
  json records = json::array();
  for (bool mfa : {false, true}) {
    records.push_back(vaultRecordJson(
        {.id = number + (mfa ? "_2" : "_1"),
         .number = number,
         .mfa = mfa,
         .name = name,
         .user = "root@" + name + ".example",
         .secret = mfa ? std::optional<std::string>("JBSWY3DPEHPK3PXP") : std::optional<std::string>()}));
  }
  return records;
}

std::map<std::string, std::vector<std::string>> reports(const std::string& text) {
  std::map<std::string, std::vector<std::string>> found;
  std::vector<std::string>* current = nullptr;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    constexpr std::string_view heading = "Audit report for AWS account ";
    if (line.starts_with(heading))
      current = &found[line.substr(heading.size())];
    else if (current != nullptr && !line.empty())
      current->push_back(line);
  }
  return found;
}

TEST(AwsAuditAgainstMoto, AnIndependentEmulatorGivesTheSameFindings) {
  const std::filesystem::path moto = motoServer();
  if (moto.empty())
    GTEST_SKIP() << "skipped: moto_server (the Python package moto) is not installed, so there is no "
                    "independent emulator of Organizations and IAM to audit against";
  const std::filesystem::path python = moto.parent_path() / "python3";
  if (runProcess({python.string(), "-c", "import boto3, moto"}).status != 0)
    GTEST_SKIP() << "skipped: " << python << " cannot import boto3 and moto, which seed the emulator";

  const int port = freePort();
  ASSERT_NE(port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  ProcessOptions quiet;
  quiet.unsetEnv = {"MOTO_ACCOUNT_ID", "AWS_PROFILE"};
  BackgroundProcess emulator({moto.string(), "-H", "127.0.0.1", "-p", std::to_string(port)}, quiet);
  TempDir work("moto");
  const auto seed = work.writeFile("seed.py", kSeed);
  for (int waited = 0; waited < 150 && emulator.running(); ++waited) {  // until the emulator listens
    if (emulator.err().find("Running on") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const ProcessResult seeded = runProcess({python.string(), seed.string(), url}, quiet);
  ASSERT_EQ(seeded.status, 0) << seeded.err << emulator.err();
  const json ids = json::parse(seeded.out);
  const std::string clean = ids["clean"], keys = ids["keys"], closed = ids["closed"],
                    hardware = ids["hardware"], management = ids["management"];

  json records = json::array();
  for (const auto& [number, name] : std::map<std::string, std::string>{
           {clean, "clean"}, {keys, "keys"}, {closed, "closed"}, {hardware, "hardware"}})
    for (auto& record : pair(number, name)) records.push_back(record);
  VaultSimOptions vaultOptions;
  vaultOptions.dataJson = json{{"accounts", records}}.dump();
  VaultSim vault(vaultOptions);
  TempHome home;
  AwsSim front({.extraArgs = {"--front", url}});
  ProcessOptions options;
  options.setEnv = front.environment();
  options.unsetEnv = {"AWS_SESSION_TOKEN", "AWS_PROFILE", "AWS_ENDPOINT_URL_STS", "AWS_ENDPOINT_URL_IAM",
                      "AWS_ENDPOINT_URL_ORGANIZATIONS"};
  const auto r = runMorvath(vault, home, {"audit", "--aws", "--aws-parallel", "2"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::map<std::string, std::vector<std::string>> expected = {
      {clean, {"  No issues found."}},
      {keys,
       {"  stale: AWS has no root password",
        "  root access key " + ids["keyId"].get<std::string>() + " (Active)",
        "  vault MFA secret while AWS lists no virtual MFA device"}},
      {closed, {"  stale: the account is SUSPENDED"}},
      {hardware, {"  vault MFA secret while AWS lists no virtual MFA device"}},
      {management, {"  No issues found."}},
  };
  EXPECT_EQ(reports(r.out), expected) << r.out;
  // Every request passed the front's signature check, and no closed account was assumed.
  for (const auto& line : front.requests()) {
    EXPECT_THAT(line, Not(HasSubstr("-> 403"))) << line;
    EXPECT_THAT(line, Not(HasSubstr("AssumeRoot account=" + closed)));
  }
  // The emulator has no ListOrganizationsFeatures (moto 5.2): that is said
  // at most once, and the audit goes on.
  const std::string unknown = "Cannot tell whether centralized root access is enabled";
  const auto first = r.err.find(unknown);
  EXPECT_TRUE(first == std::string::npos || r.err.find(unknown, first + 1) == std::string::npos) << r.err;
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(front.secretKey())));
}

}  // namespace
}  // namespace morvath::test
