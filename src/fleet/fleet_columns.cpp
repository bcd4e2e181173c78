#include "fleet/fleet_columns.hpp"

#include <algorithm>

#include "core/terminal_text.hpp"

namespace morvath::fleet {

Result<void> checkColumns(const std::vector<std::string>& names, std::string_view what, bool requireAccount) {
  std::string unknown;
  for (const auto& name : names) {
    if (std::find(kFleetColumns.begin(), kFleetColumns.end(), name) != kFleetColumns.end()) continue;
    unknown += (unknown.empty() ? "" : ", ") + terminalSafe(name.empty() ? "(empty)" : name);
  }
  if (!unknown.empty()) {
    std::string known;
    for (const auto column : kFleetColumns) known += (known.empty() ? "" : ", ") + std::string(column);
    return errorOf(Error::Kind::Input,
                   "Unknown " + std::string(what) + ": " + unknown + " (known: " + known + ")");
  }
  for (auto name = names.begin(); name != names.end(); ++name) {
    if (std::find(names.begin(), name, *name) != name)
      return errorOf(Error::Kind::Input, "The " + std::string(what) + " name " + *name + " twice");
  }
  if (!requireAccount) return {};
  for (const std::string_view required : {"accountnum", "accountname"}) {
    if (std::find(names.begin(), names.end(), required) == names.end())
      return errorOf(Error::Kind::Input, "The " + std::string(what) + " lack " + std::string(required));
  }
  return {};
}

void setColumn(FleetRow& row, std::string_view column, std::string_view value) {
  if (column == "accountnum") {
    row.accountNumber = value;
  } else if (column == "accountname") {
    row.accountName = value;
  } else if (column == "rootacct") {
    row.rootEmail = value;
  } else if (column == "password") {
    row.password = Secret(value);
  } else if (column == "mfasecret") {
    row.mfaSecret = Secret(value);
  } else if (column == "safe") {
    row.safe = value;
  }
}

}  // namespace morvath::fleet
