#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace awssim {

struct Key {
  std::string id;
  std::string status = "Active";
};

// One member account of the Organization and what its root user has.
struct Account {
  std::string id;
  std::string name;
  std::string status = "ACTIVE";
  bool rootPassword = true;
  std::vector<std::string> mfaDevices;  // serial numbers; virtual ones are ARNs
  std::vector<Key> accessKeys;
  std::vector<Key> signingCertificates;
  std::string refuseAssumeRoot;  // an error code, empty: AssumeRoot succeeds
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
  std::string requestLog;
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
  };
  void handle(const httplib::Request& request, httplib::Response& response);
  void log(const std::string& line);

  Organization organization_;
  Options options_;
  std::mutex mutex_;  // sessions_, the log and the counters
  std::map<std::string, Session> sessions_;
  int requests_ = 0;
  std::ofstream log_;
};

}  // namespace awssim
