// getmfa end to end: the real binary against the stand-in vault. One run shows
// a code, keeps it on a real X clipboard across a step boundary and is ended
// with Control-C; the others cover what the search may find instead.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "support/process.hpp"
#include "support/temp_home.hpp"
#include "support/vault_record.hpp"
#include "support/vaultsim.hpp"
#include "support/xserver.hpp"

namespace morvath::test {
namespace {

using namespace std::chrono_literals;

std::string randomSecret() {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string secret;
  for (int i = 0; i < 64; ++i) secret.push_back(alphabet[pick(device)]);
  return secret;
}

nlohmann::json record(const std::string& id, const std::string& number, bool mfa, const std::string& secret) {
  return vaultRecordJson({.id = id,
                          .number = number,
                          .mfa = mfa,
                          .name = "Root-" + number,
                          .user = "root+" + number + "@example.com",
                          .accountName = "Team " + number,
                          .secret = secret});
}

// The three account lines getmfa prints for a record made by record().
std::string accountLines(const std::string& number) {
  return "MFA Secret for Root Account :root+" + number + "@example.com\nAWS Account Number : " + number +
         "\nAWS Account Name :Team " + number + "\n";
}

constexpr const char* kPair = "111122223333";          // password and MFA record
constexpr const char* kPasswordOnly = "111144445555";  // password record only; shares "1111" with kPair
constexpr const char* kBadSecret = "777788889999";     // MFA record whose secret is not Base32
constexpr const char* kHeader =
    "MFA is updated in your clipboard for easy pasting\nPress <Control>-C to end.\n";

// Three AWS accounts (one with a broken secret); every secret is fresh per run, so that any output can be
// searched for it.
struct Vault {
  std::string mfaSecret = randomSecret();
  std::string passwordA = randomSecret();
  std::string passwordB = randomSecret();
  VaultSim sim{options()};

  VaultSimOptions options() const {
    VaultSimOptions o;
    o.dataJson =
        nlohmann::json{{"accounts",
                        {record("20_1", kPair, false, passwordA), record("21_1", kPair, true, mfaSecret),
                         record("20_2", kPasswordOnly, false, passwordB),
                         record("21_3", kBadSecret, true, "ABCD EFGH")}}}
            .dump();
    return o;
  }

  void expectNoSecretIn(const std::string& text, const std::string& what) const {
    for (const auto* secret : {&mfaSecret, &passwordA, &passwordB})
      EXPECT_EQ(text.find(*secret), std::string::npos) << what << " shows a secret";
  }
};

// The code oathtool gives for the secret at `when`; the secret goes in on
// standard input, never on a command line.
std::string oathtoolCode(const std::string& secret, std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  ProcessOptions options;
  options.stdinText = secret + "\n";
  const auto r = runProcess({"oathtool", "--totp", "-b", "--now", text, "-"}, options);
  EXPECT_EQ(r.status, 0) << "oathtool at " << text;
  return r.out.substr(0, r.out.find('\n'));
}

std::string clipboard(const std::string& display) {
  ProcessOptions options;
  options.setEnv["DISPLAY"] = display;
  options.timeout = 10s;
  return runProcess({"xclip", "-o", "-selection", "clipboard"}, options).out;
}

// Polls the clipboard until it holds `expected` (the copy follows the print).
std::string clipboardOnceItHolds(const std::string& display, const std::string& expected) {
  std::string held;
  for (int i = 0; i < 50 && (held = clipboard(display)) != expected; ++i) std::this_thread::sleep_for(100ms);
  return held;
}

// User and system CPU time of a process so far, in clock ticks.
long cpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i < 14; ++i) fields >> field;  // state (3) to cmajflt (13)
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return utime + stime;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST(GetMfa, ShowsTheCodeAndKeepsTheClipboardCurrentUntilInterrupted) {
  // Control-C must reach the program with its default effect even when the
  // tests themselves were started with SIGINT ignored.
  ::signal(SIGINT, SIG_DFL);
  const auto x = XServer::startXvfb(64, 64);
  Vault vault;
  TempHome home;
  home.writeConfig(vault.sim.morvathConfig(home.path()));
  ProcessOptions options;
  options.setEnv = vault.sim.morvathEnvironment(home.path());
  options.setEnv["DISPLAY"] = x->display();
  options.unsetEnv = {"WAYLAND_DISPLAY", "CYBERARKURL", "USERNAME", "CACHE-DIR", "CACERT",
                      "DEBUG",           "QUIET",       "SEARCH",   "SAFE",      "NOCACHE"};
  options.workingDir = home.path();

  // Start at least six seconds before a step boundary (a slow start under the
  // sanitizers still tells its first code in time), so the first code is
  // certain and the wait for the next one stays under about 30 seconds.
  if (std::time(nullptr) % 30 >= 24)
    std::this_thread::sleep_for(std::chrono::seconds(31 - std::time(nullptr) % 30));
  const std::time_t started = std::time(nullptr);
  const std::time_t boundary = (started / 30 + 1) * 30;
  const std::string first = oathtoolCode(vault.mfaSecret, started);
  const std::string second = oathtoolCode(vault.mfaSecret, boundary);

  BackgroundProcess morvath({MORVATH_BINARY, "getmfa", "-s", kPair, "--debug"}, options);
  const std::string before = "Using config file: " + (home.path() / ".morvath.yaml").string() + "\n" +
                             accountLines(kPair) + kHeader + "\nMFA OTP: " + first;
  ASSERT_TRUE(morvath.waitForOutput(before, 15s)) << morvath.out() << morvath.err();
  ASSERT_LT(std::time(nullptr), boundary) << "the start took too long to tell the first code";
  const auto waitStart = std::chrono::steady_clock::now();
  const long ticksAtStart = cpuTicks(morvath.pid());
  EXPECT_EQ(morvath.out(), before);
  EXPECT_EQ(clipboardOnceItHolds(x->display(), first), first);

  const std::string after = before + "\nMFA OTP: " + second;
  ASSERT_TRUE(morvath.waitForOutput(after, std::chrono::seconds(boundary - std::time(nullptr) + 3)))
      << morvath.out() << morvath.err();
  const std::time_t shown = std::time(nullptr);
  EXPECT_GE(shown, boundary);
  EXPECT_LE(shown, boundary + 2) << "the next code came late";
  const auto waited = std::chrono::steady_clock::now() - waitStart;
  const long ticks = cpuTicks(morvath.pid()) - ticksAtStart;
  EXPECT_EQ(clipboardOnceItHolds(x->display(), second), second);
  EXPECT_EQ(morvath.out(), after);  // no line end after the code

  // One clock tick is 10 ms: the limit is well above measuring noise.
  const double share =
      static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds(waited);
  std::cout << "getmfa used " << ticks << " ticks of CPU time in " << seconds(waited) << " s of waiting ("
            << share * 100 << "% of a core)\n";
  EXPECT_LT(share, 0.01);

  ASSERT_TRUE(morvath.sendSignal(SIGINT));
  // Ending clears the clipboard and logs off: on a loaded machine that takes a while.
  EXPECT_TRUE(morvath.waitForEnd(60s)) << "Control-C did not end getmfa";
  EXPECT_EQ(morvath.stop(), 128 + SIGINT);
  vault.expectNoSecretIn(morvath.out(), "standard output");
  vault.expectNoSecretIn(morvath.err(), "the debug log");
}

// The vault's requests of one run, each without its connection and body.
std::vector<std::string> requestsSince(const VaultSim& vault, std::size_t first) {
  std::vector<std::string> lines;
  const auto all = vault.requests();
  for (std::size_t i = first; i < all.size(); ++i) lines.push_back(all[i].substr(0, all[i].find(" conn=")));
  return lines;
}

TEST(GetMfa, SearchesWithoutAnMfaRecordOrWithoutAUniqueAccount) {
  Vault vault;
  const std::string inError = "Search found the following entries in error.\n";
  const std::string noToken = "No MFA token found.  Platform Type MFA is required.\n";
  const std::string logon = "POST /PasswordVault/API/Auth/LDAP/Logon";
  const std::string listing = "GET /PasswordVault/api/Accounts?";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;                    // after the configuration line
    std::vector<std::string> err;       // parts of standard error, in order
    std::vector<std::string> requests;  // what the vault is asked
  };
  const std::vector<Case> cases = {
      // A password record alone: reported, and its secret is never fetched.
      {{"getmfa", "-s", kPasswordOnly},
       0,
       inError + accountLines(kPasswordOnly) + noToken,
       {},
       {logon, listing}},
      // Nothing looked up is not an answer: the same report, status 1, no request.
      {{"getmfa"}, 1, inError + noToken, {}, {}},
      {{"getmfa", "-s", ""}, 1, inError + noToken, {}, {}},
      {{"getmfa", "-s", "1111", "--debug"},
       1,
       "",
       {"Filter returned 3 accounts", "{20_1 Root-111122223333 ", "{21_1 ", "{20_2 ",
        "Filter criteria did not return a unique account or pair"},
       {logon, listing}},
      {{"getmfa", "-s", "matches-nothing"},
       1,
       "",
       {"Filter returned 0 accounts", "Filter criteria did not return a unique account or pair"},
       {logon, listing}},
      {{"getmfa", "-s", kBadSecret},
       1,
       accountLines(kBadSecret),
       {"illegal base32 data at input byte 4"},
       {logon, listing, "POST /PasswordVault/api/Accounts/21_3/Password/Retrieve"}},
  };
  for (const auto& c : cases) {
    const std::string what = testing::PrintToString(c.args);
    TempHome home;
    ProcessOptions options;
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    const std::size_t requestsBefore = vault.sim.requests().size();
    const auto r = runMorvath(vault.sim, home, c.args, options);
    EXPECT_EQ(r.status, c.status) << what << r.err;
    EXPECT_EQ(r.out, "Using config file: " + (home.path() / ".morvath.yaml").string() + "\n" + c.out) << what;
    std::size_t at = 0;
    for (const auto& part : c.err) {
      at = r.err.find(part, at);
      ASSERT_NE(at, std::string::npos) << what << ": no \"" << part << "\" in order in\n" << r.err;
    }
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "") << what;
    }
    // Every run that logged on logs off.
    auto expected = c.requests;
    if (!expected.empty()) expected.push_back("POST /PasswordVault/API/Auth/Logoff");
    EXPECT_EQ(requestsSince(vault.sim, requestsBefore), expected) << what;
    vault.expectNoSecretIn(r.out + r.err, what);
  }
}

}  // namespace
}  // namespace morvath::test
