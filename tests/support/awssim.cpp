#include "support/awssim.hpp"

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

}  // namespace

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

std::map<std::string, std::string> AwsSim::environment() const {
  return {{"AWS_ACCESS_KEY_ID", accessKeyId_},
          {"AWS_SECRET_ACCESS_KEY", secretKey_},
          {"AWS_ENDPOINT_URL", url()},
          {"AWS_CA_BUNDLE", caFile_.string()},
          {"AWS_REGION", "eu-west-1"}};
}

}  // namespace morvath::test
