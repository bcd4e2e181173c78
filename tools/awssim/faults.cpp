#include "faults.hpp"

#include <cstdlib>
#include <map>
#include <stdexcept>

namespace awssim {
namespace {

// The status IAM's API reference gives each error code.
int documentedStatus(std::string_view code) {
  static const std::map<std::string_view, int> statuses = {{"LimitExceeded", 409},
                                                           {"EntityTemporarilyUnmodifiable", 409},
                                                           {"ConcurrentModification", 409},
                                                           {"DeleteConflict", 409},
                                                           {"EntityAlreadyExists", 409},
                                                           {"NoSuchEntity", 404},
                                                           {"ServiceFailure", 500},
                                                           {"AccessDenied", 403},
                                                           {"ExpiredToken", 403},
                                                           {"InvalidClientTokenId", 403},
                                                           {"PasswordPolicyViolation", 400},
                                                           {"RegionDisabledException", 403}};
  const auto found = statuses.find(code);
  return found == statuses.end() ? 400 : found->second;
}

int count(std::string_view text, std::string_view what) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    throw std::invalid_argument("bad " + std::string(what) + " in --fault");
  return std::atoi(std::string(text).c_str());
}

}  // namespace

Fault parseFault(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0)
    throw std::invalid_argument("--fault is ACTION[/ACCOUNT]=KIND[@S][#N]");
  Fault fault;
  std::string_view target = text.substr(0, equals);
  std::string_view kind = text.substr(equals + 1);
  if (const std::size_t slash = target.find('/'); slash != std::string_view::npos) {
    fault.account = std::string(target.substr(slash + 1));
    target = target.substr(0, slash);
  }
  fault.action = std::string(target);
  if (const std::size_t hash = kind.find('#'); hash != std::string_view::npos) {
    fault.count = count(kind.substr(hash + 1), "#N");
    kind = kind.substr(0, hash);
  }
  if (const std::size_t at = kind.find('@'); at != std::string_view::npos) {
    fault.skip = count(kind.substr(at + 1), "@S");
    kind = kind.substr(0, at);
  }
  if (kind.starts_with("error:")) {
    std::string_view code = kind.substr(6);
    if (const std::size_t colon = code.find(':'); colon != std::string_view::npos) {
      fault.status = count(code.substr(colon + 1), "status");
      code = code.substr(0, colon);
    } else {
      fault.status = documentedStatus(code);
    }
    if (code.empty()) throw std::invalid_argument("--fault error: needs a code");
    fault.kind = "error";
    fault.code = std::string(code);
  } else if (kind == "throttle" || kind == "busy" || kind == "close" || kind == "lost" || kind == "hang") {
    fault.kind = std::string(kind);
  } else {
    throw std::invalid_argument("--fault kind is error:CODE[:STATUS], throttle, busy, close, lost or hang");
  }
  return fault;
}

Fault* hitFault(std::vector<Fault>& faults, std::string_view action, std::string_view account) {
  for (Fault& fault : faults) {
    if (fault.action != "*" && fault.action != action) continue;
    if (!fault.account.empty() && fault.account != account) continue;
    ++fault.seen;
    if (fault.seen > fault.skip && (fault.count < 0 || fault.seen <= fault.skip + fault.count)) return &fault;
  }
  return nullptr;
}

}  // namespace awssim
