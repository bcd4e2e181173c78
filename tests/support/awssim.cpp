#include "support/awssim.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace morvath::test {
namespace {

std::string randomText(std::string_view prefix, int length) {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(prefix);
  for (int i = 0; i < length; ++i) text.push_back(alphabet[pick(device)]);
  return text;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

// One request with libcurl; `sigv4` empty: unsigned.
AwsSimAnswer send(const std::string& url, const std::filesystem::path& ca, const char* method,
                  std::string_view body, const std::vector<std::string>& headerLines,
                  const std::string& sigv4, const AwsSimKey& key, long timeoutSeconds = 10) {
  AwsSimAnswer answer;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) throw std::runtime_error("no libcurl handle");
  curl_slist* headers = nullptr;
  for (const auto& line : headerLines) headers = curl_slist_append(headers, line.c_str());
  char errorText[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  if (std::string_view(method) == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  if (!sigv4.empty()) {
    curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, sigv4.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, key.accessKeyId.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, key.secretKey.c_str());
  }
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.answered = code == CURLE_OK && answer.status != 0;
  if (code != CURLE_OK) answer.transportError = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

// The text of the first <name> element, empty when there is none.
std::string element(std::string_view xml, std::string_view name) {
  const std::string open = "<" + std::string(name) + ">";
  const std::size_t start = xml.find(open);
  if (start == std::string_view::npos) return "";
  const std::size_t end = xml.find("</" + std::string(name) + ">", start);
  if (end == std::string_view::npos) return "";
  return std::string(xml.substr(start + open.size(), end - start - open.size()));
}

}  // namespace

AwsSimAnswer AwsSim::query(std::string_view service, const AwsSimKey& key, std::string_view body,
                           long timeoutSeconds) const {
  std::vector<std::string> headers = {"Content-Type: application/x-www-form-urlencoded; charset=utf-8"};
  if (!key.sessionToken.empty()) headers.push_back("X-Amz-Security-Token: " + key.sessionToken);
  const std::string region = service == "iam" ? "us-east-1" : "eu-west-1";
  return send(url() + "/", caFile_, "POST", body, headers, "aws:amz:" + region + ":" + std::string(service),
              key, timeoutSeconds);
}

AwsSimAnswer AwsSim::assumeRoot(std::string_view account, std::string_view policy,
                                std::string_view duration) const {
  std::string body = "Action=AssumeRoot&Version=2011-06-15&TargetPrincipal=" + std::string(account) +
                     "&TaskPolicyArn.arn=arn%3Aaws%3Aiam%3A%3Aaws%3Apolicy%2Froot-task%2F" +
                     std::string(policy);
  if (!duration.empty()) body += "&DurationSeconds=" + std::string(duration);
  return query("sts", callerKey(), body);
}

AwsSimKey AwsSim::rootKey(const AwsSimAnswer& assumed) {
  AwsSimKey key{element(assumed.body, "AccessKeyId"), element(assumed.body, "SecretAccessKey"),
                element(assumed.body, "SessionToken")};
  if (!assumed.answered || assumed.status != 200 || key.accessKeyId.empty())
    throw std::runtime_error("AssumeRoot handed out no session (status " + std::to_string(assumed.status) +
                             ")");
  return key;
}

AwsSimAnswer AwsSim::console(std::string_view jsonBody) const {
  return send(url() + "/awssim/console", caFile_, "POST", jsonBody, {"Content-Type: application/json"}, "",
              {});
}

AwsSimAnswer AwsSim::state(std::string_view account) const {
  return send(url() + "/awssim/state" + (account.empty() ? "" : "?account=" + std::string(account)), caFile_,
              "GET", "", {}, "", {});
}

AwsSim::AwsSim(AwsSimOptions options) : accessKeyId_(randomText("AKIA", 16)), secretKey_(randomText("", 40)) {
  for (char& c : accessKeyId_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::replace(accessKeyId_.begin(), accessKeyId_.end(), '+', 'X');
  std::replace(accessKeyId_.begin(), accessKeyId_.end(), '/', 'Y');
  caFile_ = dir_.path() / "ca.pem";
  logFile_ = dir_.path() / "requests.log";
  std::vector<std::string> argv = {
      AWSSIM_BINARY,       "--port", "0", "--ca-out", caFile_.string(), "--request-log", logFile_.string(),
      "--exit-with-parent"};
  if (!options.dataJson.empty())
    argv.insert(argv.end(), {"--data", dir_.writeFile("organization.json", options.dataJson).string()});
  if (options.generate >= 0) argv.insert(argv.end(), {"--generate", std::to_string(options.generate)});
  argv.insert(argv.end(), options.extraArgs.begin(), options.extraArgs.end());
  ProcessOptions processOptions;
  processOptions.setEnv["AWSSIM_ACCESS_KEY_ID"] = accessKeyId_;
  processOptions.setEnv["AWSSIM_SECRET_ACCESS_KEY"] = secretKey_;
  process_ = std::make_unique<BackgroundProcess>(argv, processOptions);
  if (!process_->waitForOutput("\n", std::chrono::seconds(10)))
    throw std::runtime_error("awssim did not start: " + process_->err());
  port_ = std::stoi(process_->out());
}

std::string AwsSim::url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> AwsSim::requests() const {
  std::ifstream file(logFile_);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> AwsSim::callerVariables() {
  return {"AWS_SESSION_TOKEN",
          "AWS_PROFILE",
          "AWS_ENDPOINT_URL_STS",
          "AWS_ENDPOINT_URL_IAM",
          "AWS_ENDPOINT_URL_ORGANIZATIONS",
          "AWS_CONFIG_FILE",
          "AWS_SHARED_CREDENTIALS_FILE"};
}

std::map<std::string, std::string> AwsSim::environment() const {
  return {{"AWS_ACCESS_KEY_ID", accessKeyId_},
          {"AWS_SECRET_ACCESS_KEY", secretKey_},
          {"AWS_ENDPOINT_URL", url()},
          {"AWS_CA_BUNDLE", caFile_.string()},
          {"AWS_REGION", "eu-west-1"}};
}

}  // namespace morvath::test
