// awssim: a stand-in for AWS Organizations, STS and IAM as the root audit uses
// them, for tests and benchmarks. HTTPS on 127.0.0.1 only, every request's
// Signature Version 4 checked.
#include <httplib.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "front.hpp"
#include "service.hpp"
#include "standin/arguments.hpp"
#include "standin/serve.hpp"

namespace {

constexpr const char* usage = R"(usage: awssim [options]
  --port N              port on 127.0.0.1 (0, the default, picks a free one)
  --ca-out PATH         write the certificate of this run's authority there (PEM)
  --data PATH           the Organization's accounts from a JSON file (see README.md)
  --generate N          N clean member accounts numbered from 100000000000
  --page-size N         accounts per ListAccounts page (default 20)
  --account-shape S     ListAccounts sends "state" (State only, the default), "both" or "status" (the older Status only)
  --iam-page-size N     items per page of the IAM lists (default 100); odd pages hold one fewer
  --json-error-form F   Organizations names error types as "type" (__type, the default), "header"
                        (X-Amzn-Errortype), "code" (a code member) or "uri" (__type as Type:uri)
  --endless N           after the accounts, ListAccounts pages of N fresh accounts without end
  --token-loop          ListAccounts hands out the NextTokens 1, 2, 1, 2, ...
  --padding BYTES       every ListAccounts page also carries a member of this many bytes
  --front URL           check signatures and answer AssumeRoot here, hand Organizations and IAM to the
                        emulator at URL (moto_server on http://127.0.0.1:PORT)
  --latency MS          every answer waits this long
  --throttle N          the first N requests are throttled
  --fail N              the N requests after those fail with status 503
  --refuse-assumeroot   every AssumeRoot is refused with AccessDenied
  --fail-assumeroot     every AssumeRoot fails with status 503
  --fault F             ACTION[/ACCOUNT]=KIND[@S][#N]: KIND error:CODE[:STATUS], throttle, busy, close
                        (not applied), lost (applied, no answer) or hang (applied, never answered); repeatable
  --features LIST       the Organization's centralized root access features, comma-separated, or "none"
                        (default RootCredentialsManagement,RootSessions); AssumeRoot needs RootSessions
  --console             serve POST /awssim/console (the console's part) and GET /awssim/state
  --request-log PATH    append one line per request
  --exit-with-parent    exit when the process that started awssim ends
The caller's key comes from AWSSIM_ACCESS_KEY_ID and AWSSIM_SECRET_ACCESS_KEY.
)";

[[noreturn]] void fail(const std::string& message) { standin::fail("awssim", message); }

}  // namespace

int main(int argc, char** argv) {
  long generate = -1;
  std::string dataPath, front;
  standin::ServeOptions serve{.program = "awssim"};
  awssim::Options options;
  standin::Arguments args("awssim", usage, argc, argv);
  for (std::string option; args.next(option);) {
    if (args.serveOption(option, serve)) {
      // --port, --ca-out
    } else if (option == "--data") {
      dataPath = args.value();
    } else if (option == "--generate") {
      generate = args.number();
    } else if (option == "--page-size") {
      options.pageSize = static_cast<std::size_t>(std::max(2L, args.number()));
    } else if (option == "--account-shape") {
      options.accountShape = args.value();
      if (options.accountShape != "state" && options.accountShape != "both" &&
          options.accountShape != "status")
        fail("--account-shape is state, both or status");
    } else if (option == "--iam-page-size") {
      options.iamPageSize = static_cast<std::size_t>(std::max(1L, args.number()));
    } else if (option == "--json-error-form") {
      options.jsonErrorForm = args.value();
      if (options.jsonErrorForm != "type" && options.jsonErrorForm != "header" &&
          options.jsonErrorForm != "code" && options.jsonErrorForm != "uri")
        fail("--json-error-form is type, header, code or uri");
    } else if (option == "--endless") {
      options.endless = static_cast<std::size_t>(args.number());
    } else if (option == "--padding") {
      options.padding = static_cast<std::size_t>(args.number());
    } else if (option == "--token-loop") {
      options.tokenLoop = true;
    } else if (option == "--front") {
      front = args.value();
      if (!front.starts_with("http://127.0.0.1:")) fail("--front takes an emulator on http://127.0.0.1:PORT");
    } else if (option == "--latency") {
      options.latency = std::chrono::milliseconds(args.number());
    } else if (option == "--throttle") {
      options.throttleFirst = static_cast<int>(args.number());
    } else if (option == "--fail") {
      options.failFirst = static_cast<int>(args.number());
    } else if (option == "--fail-assumeroot") {
      options.failAssumeRoot = true;
    } else if (option == "--refuse-assumeroot") {
      options.refuseAssumeRoot = true;
    } else if (option == "--fault") {
      try {
        options.faults.push_back(awssim::parseFault(args.value()));
      } catch (const std::exception& error) {
        fail(error.what());
      }
    } else if (option == "--features") {
      options.features.clear();
      std::string list = args.value();
      for (std::size_t start = 0; list != "none" && start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string feature = list.substr(start, comma - start);
        if (feature != "RootCredentialsManagement" && feature != "RootSessions")
          fail("--features takes RootCredentialsManagement, RootSessions or none");
        options.features.push_back(feature);
        start = comma + 1;
      }
    } else if (option == "--console") {
      options.console = true;
    } else if (option == "--request-log") {
      options.requestLog = args.value();
    } else {
      args.unknown();
    }
  }
  const char* keyId = std::getenv("AWSSIM_ACCESS_KEY_ID");
  const char* secret = std::getenv("AWSSIM_SECRET_ACCESS_KEY");
  if (keyId == nullptr || secret == nullptr || *keyId == '\0' || *secret == '\0')
    fail("AWSSIM_ACCESS_KEY_ID and AWSSIM_SECRET_ACCESS_KEY must be set");
  options.accessKeyId = keyId;
  options.secretKey = secret;
  if (generate > 100000) fail("--generate is limited to 100000 accounts");

  awssim::Organization organization;
  try {
    if (!dataPath.empty()) organization = awssim::loadOrganization(dataPath);
    if (generate >= 0) organization = awssim::generateOrganization(static_cast<int>(generate));
  } catch (const std::exception& error) {
    fail(error.what());
  }

  if (!front.empty()) {
    std::unique_ptr<awssim::Front> server;  // serveUntilStopped never returns
    standin::serveUntilStopped(serve, [&](httplib::Server& http) {
      server = std::make_unique<awssim::Front>(front, std::move(options));
      server->install(http);
    });
  }
  std::unique_ptr<awssim::Service> service;  // serveUntilStopped never returns
  standin::serveUntilStopped(serve, [&](httplib::Server& server) {
    service = std::make_unique<awssim::Service>(std::move(organization), std::move(options));
    service->install(server);
  });
}
