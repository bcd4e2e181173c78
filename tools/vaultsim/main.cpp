// vaultsim: a stand-in for the vault's REST interface, for tests and the demo.
// HTTPS on 127.0.0.1 only, with a certificate authority made for each run.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "service.hpp"
#include "standin/arguments.hpp"
#include "standin/serve.hpp"
#include "store.hpp"

namespace {

constexpr const char* usage = R"(usage: vaultsim [options]
  --port N             port on 127.0.0.1 (0, the default, picks a free one)
  --port-file PATH     write the port there once the server is ready (it is also printed on stdout)
  --ca-out PATH        write the certificate of this run's authority there (PEM)
  --data PATH          load users, safes and accounts from a JSON file
  --generate N         generate N demo AWS accounts (password and MFA record each)
  --seed N             seed of the generator (default 1)
  --safe NAME          safe of the generated password records (default AWS-Root; MFA records in NAME-S)
  --user NAME          a user who may log on; the password comes from the environment variable VAULTSIM_PASSWORD
  --paged-safes        answer the safe listing in the newer paged form
  --platform-property PLATFORM:NAME  the platform defines the optional property NAME (repeatable)
  --max-displayed-records N  the account listing ends after N records, its count still all (0: no cap)
  --radius-rounds N    RADIUS logons ask for the passcode in VAULTSIM_PASSCODE N times (default 1)
  --radius-challenge-status N  the HTTP status of a RADIUS challenge (default 500)
  --expired-password   the users' passwords have expired: a logon must set a new one (newPassword)
  --identity-challenges SPEC   the challenges of an Identity logon: mechanisms UP, OTP, PUSH, PUSHNUM, SQ, a comma
                       between the choices of one challenge, a semicolon between challenges (default UP)
  --identity-pod       an Identity start on 127.0.0.1 is redirected to the pod localhost
  --identity-newpackage  the Identity challenges after the first come as a NewPackage
  --identity-federated Identity users log on in a browser (a redirect address and status polls)
  --identity-start-token  the start answers LoginSuccess with the token at once (a remembered logon)
  --identity-noncommittal a right password is answered NoncommitalSuccess
  --identity-long-redirect  a federated start names IdpRedirectUrl only (no IdpRedirectShortUrl)
  --pending-polls N    polls answered as pending before a push or browser logon is approved (default 2)
  --token-lifetime S   lifetime of Identity tokens in seconds (default 3600)
  --token-requests N   a token ends after N requests (later ones: 401 PASWS006E); 0, the default: never
  --tenant NAME        a Privilege Cloud tenant the discovery knows (default acme); may be repeated
  --fault FAULT        METHOD:PATH=KIND[:ARG][@SKIP][#COUNT], KIND one of error[:CODE] html empty status:CODE
                       busy[:SECONDS] delay:MS drop close hang truncated selflink
                       token:crlf|nul|long endless[:COUNT] emptypages huge:BYTES drip:MS stale
  --request-log PATH   append one line per request
  --max-requests N     exit after N requests
  --exit-with-parent   exit when the process that started vaultsim ends
)";

[[noreturn]] void fail(const std::string& message) { standin::fail("vaultsim", message); }

}  // namespace

int main(int argc, char** argv) {
  long generate = -1, radiusRounds = 1, challengeStatus = 500;
  bool expired = false;
  std::uint64_t seed = 1;
  std::string dataPath, safe = "AWS-Root";
  standin::ServeOptions serve{.program = "vaultsim"};
  std::vector<std::string> users;
  bool tenantGiven = false;
  vaultsim::ServiceOptions options;
  standin::Arguments args("vaultsim", usage, argc, argv);
  for (std::string option; args.next(option);) {
    if (args.serveOption(option, serve)) {
      // --port, --ca-out
    } else if (option == "--port-file") {
      serve.portFile = args.value();
    } else if (option == "--data") {
      dataPath = args.value();
    } else if (option == "--generate") {
      generate = args.number();
    } else if (option == "--seed") {
      seed = static_cast<std::uint64_t>(args.number());
    } else if (option == "--safe") {
      safe = args.value();
    } else if (option == "--user") {
      users.push_back(args.value());
    } else if (option == "--platform-property") {
      const std::string text = args.value();
      const auto colon = text.find(':');
      if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        fail("--platform-property takes PLATFORM:NAME");
      options.platformProperties[text.substr(0, colon)].insert(text.substr(colon + 1));
    } else if (option == "--paged-safes") {
      options.pagedSafes = true;
    } else if (option == "--max-displayed-records") {
      options.maxDisplayedRecords = static_cast<std::size_t>(args.number());
    } else if (option == "--radius-rounds") {
      radiusRounds = args.number();
    } else if (option == "--radius-challenge-status") {
      challengeStatus = args.number();
    } else if (option == "--expired-password") {
      expired = true;
    } else if (option == "--identity-challenges") {
      options.identity.challenges.clear();
      const std::string challenges = args.value();
      std::size_t start = 0;
      for (;;) {
        const auto end = challenges.find(';', start);
        std::vector<std::string> mechanisms;
        const std::string challenge = challenges.substr(start, end - start);
        for (std::size_t at = 0;;) {
          const auto comma = challenge.find(',', at);
          const std::string mechanism = challenge.substr(at, comma - at);
          if (mechanism != "UP" && mechanism != "OTP" && mechanism != "PUSH" && mechanism != "PUSHNUM" &&
              mechanism != "SQ")
            fail("bad mechanism " + mechanism);
          mechanisms.push_back(mechanism);
          if (comma == std::string::npos) break;
          at = comma + 1;
        }
        options.identity.challenges.push_back(mechanisms);
        if (end == std::string::npos) break;
        start = end + 1;
      }
    } else if (option == "--identity-pod") {
      options.identity.pod = true;
    } else if (option == "--identity-newpackage") {
      options.identity.newPackage = true;
    } else if (option == "--identity-federated") {
      options.identity.federated = true;
    } else if (option == "--identity-start-token") {
      options.identity.startToken = true;
    } else if (option == "--identity-noncommittal") {
      options.identity.noncommittal = true;
    } else if (option == "--identity-long-redirect") {
      options.identity.longRedirectOnly = true;
    } else if (option == "--pending-polls") {
      options.identity.pendingPolls = static_cast<int>(args.number());
    } else if (option == "--token-lifetime") {
      options.identity.tokenLifetime = args.number();
    } else if (option == "--token-requests") {
      options.tokenRequests = args.number();
    } else if (option == "--tenant") {
      if (!tenantGiven) options.identity.tenants.clear();
      tenantGiven = true;
      options.identity.tenants.push_back(args.value());
    } else if (option == "--fault") {
      const std::string faultText = args.value();
      auto fault = vaultsim::parseFault(faultText);
      if (!fault) fail("bad fault " + faultText);
      options.faults.push_back(*fault);
    } else if (option == "--request-log") {
      options.requestLog = args.value();
    } else if (option == "--max-requests") {
      options.maxRequests = args.number();
    } else {
      args.unknown();
    }
  }
  if (generate > 4999) fail("--generate is limited to 4999 accounts");

  vaultsim::Vault vault;
  try {
    if (!dataPath.empty()) vault = vaultsim::loadVault(dataPath);
    if (generate >= 0) {
      auto generated = vaultsim::generateVault(static_cast<int>(generate), seed, safe);
      for (auto& account : generated.accounts) vault.accounts.push_back(std::move(account));
      for (auto& generatedSafe : generated.safes) {
        if (vault.findSafe(generatedSafe.name) == nullptr) vault.safes.push_back(std::move(generatedSafe));
      }
    }
  } catch (const std::exception& error) {
    fail(error.what());
  }
  if (!users.empty()) {
    const char* password = std::getenv("VAULTSIM_PASSWORD");
    if (password == nullptr || *password == '\0') fail("--user needs VAULTSIM_PASSWORD in the environment");
    for (const auto& user : users) vault.users.push_back(vaultsim::User{user, password});
  }
  for (auto& user : vault.users) user.expired = expired;
  // Without a passcode a RADIUS logon is checked like any other.
  if (const char* passcode = std::getenv("VAULTSIM_PASSCODE")) vault.radiusPasscode = passcode;
  if (radiusRounds < 1) fail("--radius-rounds must be at least 1");
  vault.radiusRounds = static_cast<int>(radiusRounds);
  if (challengeStatus < 100 || challengeStatus > 599)
    fail("--radius-challenge-status must be an HTTP status");
  vault.radiusChallengeStatus = static_cast<int>(challengeStatus);

  options.onLimitReached = [] { kill(getpid(), SIGTERM); };
  std::unique_ptr<vaultsim::Service> service;  // serveUntilStopped never returns
  standin::serveUntilStopped(serve, [&](httplib::Server& server) {
    service = std::make_unique<vaultsim::Service>(std::move(vault), std::move(options));
    service->install(server);
  });
}
