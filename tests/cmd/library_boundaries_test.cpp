// The libraries return their failures and take their settings as values:
// only the command layer ends the run, prints, or reads the settings store.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = fs::path(MORVATH_SOURCE_DIR) / "src";

// "file:line: text" of every line under `dir` that matches `pattern`.
std::vector<std::string> matches(const fs::path& dir, const std::regex& pattern) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (std::regex_search(line, pattern))
        found.push_back(fs::relative(entry.path(), kSource).string() + ":" + std::to_string(number) + ": " +
                        line);
    }
  }
  return found;
}

// Every folder under src/ but the command layer and core (whose log and console
// are what the command layer prints with): a new library is guarded the moment
// it exists.
std::vector<std::string> libraries() {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(kSource)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && name != "cmd" && name != "core") found.push_back(name);
  }
  return found;
}

TEST(LibraryBoundaries, LibrariesNeitherEndTheRunNorPrintNorReadTheStore) {
  const std::regex forbidden(R"(ExitRequest|\bout\(|\boutf\(|logFatal\(|settings::|"core/settings\.hpp")");
  const std::vector<std::string> scanned = libraries();
  for (const char* known : {"aws", "cache", "cyberark", "fleet", "mfa", "qr", "seal"})
    EXPECT_NE(std::find(scanned.begin(), scanned.end(), known), scanned.end()) << known;
  for (const std::string& library : scanned) {
    EXPECT_EQ(matches(kSource / library, forbidden), std::vector<std::string>{}) << library;
  }
}

// Which folders each library may include from, besides its own: the layers
// point one way, so there is no cycle and nothing below the command layer
// climbs back into it. A folder missing from the table may include anything
// but cmd/, and no folder of the table may include it until it is placed here.
TEST(LibraryBoundaries, LibrariesIncludeOnlyTheLibrariesBelowThem) {
  const std::map<std::string, std::set<std::string>> below = {
      {"core", {}},
      {"qr", {}},
      {"desktop", {"core"}},
      {"cache", {"core"}},
      {"http", {"core"}},
      {"cyberark", {"core", "cache", "http"}},
      {"aws", {"core", "http"}},
      {"mfa", {"core", "qr", "desktop"}},
      {"accounts", {"core", "aws", "cyberark"}},
      {"audit", {"core", "accounts", "aws", "cyberark", "seal"}},
      {"fleet", {"core", "cyberark", "accounts", "mfa"}},
      {"seal", {"core", "aws", "fleet"}},
      {"sealing", {"core", "aws", "audit", "cyberark", "seal"}},
  };
  const std::regex include(R"re(^#include "([a-z_]+)/)re");
  std::vector<std::string> upward;
  for (const auto& entry : fs::directory_iterator(kSource)) {
    const std::string folder = entry.path().filename().string();
    if (!entry.is_directory() || folder == "cmd") continue;
    const auto allowed = below.find(folder);
    for (const std::string& hit : matches(entry.path(), include)) {
      std::smatch named;
      const std::string text = hit.substr(hit.find(": ") + 2);
      std::regex_search(text, named, include);
      const std::string target = named[1];
      if (target == folder) continue;
      const bool fits = allowed == below.end() ? target != "cmd" : allowed->second.contains(target);
      if (!fits) upward.push_back(hit);
    }
  }
  EXPECT_EQ(upward, std::vector<std::string>{});
}

// What an AWS account's records are made of (their platforms, the MFA safe)
// and how they are made belong to the accounts library.
TEST(LibraryBoundaries, CommandLayerNamesNoPlatformNorMfaSafeNorCreation) {
  const std::regex domain(
      R"re(Halvorn-|kPasswordPlatform|kMfaPlatform|kMfaSafeSuffix|'-S'|"-S"|#include "cyberark/account_create\.hpp"|#include "aws/client\.hpp")re");
  EXPECT_EQ(matches(kSource / "cmd", domain), std::vector<std::string>{});
}

TEST(LibraryBoundaries, OnlyTheCommandLayerAndTheStoreItselfNameTheStore) {
  const std::regex store(R"(\bsettings::|"core/settings\.hpp")");
  std::vector<std::string> outside;
  for (const auto& entry : fs::directory_iterator(kSource)) {
    if (entry.path().filename() == "cmd") continue;
    for (std::string& hit :
         entry.is_directory() ? matches(entry.path(), store) : std::vector<std::string>{}) {
      if (!hit.starts_with("core/settings.")) outside.push_back(std::move(hit));
    }
  }
  EXPECT_EQ(outside, std::vector<std::string>{});
}

// The seal's domain is planned, applied and read back through values and
// one interface: the command wires it to the AWS client and the vault. Its
// results file is read by the reader every fleet command shares.
TEST(LibraryBoundaries, TheSealKnowsNoClient) {
  const std::regex other(R"(#include "(?!core/|seal/|aws/answers\.hpp"|fleet/earlier_results\.hpp"))");
  EXPECT_EQ(matches(kSource / "seal", other), std::vector<std::string>{});
}

}  // namespace
