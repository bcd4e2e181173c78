#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace morvath::test {

struct VaultSimOptions {
  int generate = 0;  // demo AWS accounts to generate (password and MFA record each)
  std::uint64_t seed = 1;
  std::string safe = "AWS-Root";       // safe of the generated password records
  std::string dataJson;                // a data file's content; empty = none
  std::string user = "operator";       // may log on with password()
  std::vector<std::string> extraArgs;  // e.g. {"--fault", "GET:/PasswordVault/api/Safes=html"}
  long maxRequests = 2000;             // the server exits after this many requests
  std::string passcode{};              // non-empty: RADIUS logons ask for it (VAULTSIM_PASSCODE)
};

// The stand-in vault on a free port of 127.0.0.1 with its own certificate
// authority, stopped when the object ends. The user's password is random per
// instance, so that tests can search any output for it.
class VaultSim {
 public:
  explicit VaultSim(VaultSimOptions options = {});

  std::string url() const;  // https://127.0.0.1:<port>
  const std::filesystem::path& caFile() const { return caFile_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // The request log, one entry per request (see tools/vaultsim/README.md).
  std::vector<std::string> requests() const;
  // The number of TLS connections the logged requests came over.
  int connections() const;
  // The ordinals of the tokens the vault (or its Identity) issued, and of
  // those a Logoff or an Identity Logout ended, in log order.
  std::vector<int> issuedTokens() const;
  std::vector<int> loggedOffTokens() const;
  bool running() const { return process_->running(); }
  int stop();

  // A .morvath.yaml for this vault: cyberarkurl, username, cache-dir and
  // cacert. The password is not in it: pass morvathEnvironment() instead.
  std::string morvathConfig(const std::filesystem::path& cacheDir) const;
  // HOME and PASSWORD for a run of the program against this vault.
  std::map<std::string, std::string> morvathEnvironment(const std::filesystem::path& home) const;

 private:
  TempDir dir_{"vaultsim"};
  std::filesystem::path caFile_;
  std::filesystem::path logFile_;
  std::string user_;
  std::string password_;
  int port_ = 0;
  std::unique_ptr<BackgroundProcess> process_;
};

// The options of a run of the program in `home` against `vault`: the
// configuration file written, the environment set and cleared.
ProcessOptions morvathOptions(const VaultSim& vault, const TempHome& home, ProcessOptions options = {});

// Runs the real morvath binary with the given arguments in `home`, configured
// for `vault` (the configuration file is written first).
ProcessResult runMorvath(const VaultSim& vault, const TempHome& home, const std::vector<std::string>& args,
                         ProcessOptions options = {});

// Runs the real morvath binary in `home` with `config` as its configuration
// file and only the environment `options` sets (HOME is set to `home`).
ProcessResult runMorvathWithConfig(const TempHome& home, const std::string& config,
                                   const std::vector<std::string>& args, ProcessOptions options = {});

}  // namespace morvath::test
