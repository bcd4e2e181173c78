#pragma once

#include <httplib.h>

#include <string>
#include <string_view>
#include <vector>

namespace awssim {

// A fault injected into the requests of one action (or "*": any), of one
// account or of any: `--fault ACTION[/ACCOUNT]=KIND[@S][#N]`.
struct Fault {
  std::string action;
  std::string account;  // empty: any
  // "error" (refused with `code` and `status`, not applied), "throttle" (400
  // Throttling, not applied), "busy" (503, not applied), "close" (the
  // connection closes without an answer, not applied), "lost" (applied, then
  // the connection closes without an answer), "hang" (applied, never answered).
  std::string kind;
  std::string code;
  int status = 400;
  int skip = 0;    // @S: the first S matching requests pass
  int count = -1;  // #N: then N are hit; -1: all
  int seen = 0;    // matching requests so far
};

// Throws std::invalid_argument naming what is wrong.
Fault parseFault(std::string_view text);

// The fault that hits this request, counted; nullptr when none does.
Fault* hitFault(std::vector<Fault>& faults, std::string_view action, std::string_view account);

// Whether the fault lets the request change the state before it strikes.
inline bool appliedFirst(const Fault& fault) { return fault.kind == "lost" || fault.kind == "hang"; }

}  // namespace awssim
