#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "faults.hpp"

namespace awssim {

// An access key or a signing certificate of a root user.
struct Key {
  std::string id;
  std::string status = "Active";
  // Access keys only: when and where the key was last used (ISO 8601);
  // empty: never used since IAM began tracking it.
  std::string lastUsed{};
  std::string service{};
  std::string region{};
};

// An MFA device of a root user. Virtual devices (serial numbers that are
// ARNs) stay in the account when deactivated, until they are deleted;
// hardware ones are gone from it once deactivated.
struct MfaDevice {
  std::string serial;
  bool assigned = true;
  std::string enableDate = "2024-11-15T00:05:07Z";
  std::string secret{};  // base32, for devices made through the console
};

// One member account of the Organization and what its root user has.
struct Account {
  std::string id;
  std::string name;
  std::string email;             // as ListAccounts lists it; empty: root@<id>.example
  std::string state = "ACTIVE";  // PENDING_ACTIVATION, ACTIVE, SUSPENDED, PENDING_CLOSURE, CLOSED
  bool rootPassword = true;      // a login profile exists
  std::string loginProfileDate = "2020-01-01T00:00:00Z";
  std::string password;  // set through the console's reset; in memory only
  std::vector<MfaDevice> mfaDevices;
  std::vector<Key> accessKeys;
  std::vector<Key> signingCertificates;
  std::string refuseAssumeRoot;         // an error code, empty: AssumeRoot succeeds
  std::map<std::string, int> requests;  // per action, every request about this account that arrived
};

struct Organization {
  std::string managementAccount = "000000000000";
  std::vector<Account> accounts;
};

Organization loadOrganization(const std::string& path);
// `count` clean member accounts numbered from 100000000000.
Organization generateOrganization(int count);

struct Options {
  std::string accessKeyId;
  std::string secretKey;
  std::chrono::milliseconds latency{0};
  int throttleFirst = 0;  // the first N requests are throttled
  int failFirst = 0;      // the first N requests fail with 503
  bool refuseAssumeRoot = false;
  bool failAssumeRoot = false;  // every AssumeRoot fails with 503
  std::size_t pageSize = 20;
  // "state": ListAccounts sends State only, as after Status was retired;
  // "both": State and Status, as during the change; "status": Status only.
  std::string accountShape = "state";
  std::size_t iamPageSize = 100;  // IAM's default MaxItems
  // How a JSON-protocol error names its type: "type" (__type with a
  // namespace), "header" (X-Amzn-Errortype only), "code" (a code member),
  // "uri" (__type as Type:uri).
  std::string jsonErrorForm = "type";
  std::size_t endless =
      0;                   // >0: after the Organization's accounts, pages of this many fresh ones without end
  bool tokenLoop = false;  // NextTokens A, B, A, ...
  std::size_t padding = 0;  // bytes of a member no client reads, on every ListAccounts page
  std::string requestLog;
  std::vector<Fault> faults;  // the first matching one applies
  bool console = false;       // serve /awssim/console and /awssim/state
  // The Organization's centralized root access features, as
  // ListOrganizationsFeatures names them; AssumeRoot needs RootSessions.
  std::vector<std::string> features = {"RootCredentialsManagement", "RootSessions"};
};

class Service {
 public:
  Service(Organization organization, Options options);
  void install(httplib::Server& server);

 private:
  struct Session {
    std::string secretKey;
    std::string token;
    std::string account;
    std::string policy;  // the task policy's name
    std::chrono::steady_clock::time_point expires;
  };
  void handle(const httplib::Request& request, httplib::Response& response);
  // The root session's IAM request, allowed by its task policy; the log line's
  // status and code are appended to `line`.
  void iam(const std::string& action, const std::map<std::string, std::string>& fields, Account& member,
           httplib::Response& response, std::string& line);
  void console(const httplib::Request& request, httplib::Response& response);
  void state(const httplib::Request& request, httplib::Response& response);
  Account* findAccount(const std::string& id);
  void log(const std::string& line);

  Organization organization_;
  Options options_;
  std::mutex mutex_;  // sessions_, the accounts, the faults, the log and the counters
  std::map<std::string, Session> sessions_;
  int requests_ = 0;
  std::ofstream log_;
};

}  // namespace awssim
