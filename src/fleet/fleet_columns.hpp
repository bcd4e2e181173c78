#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/secret.hpp"
#include "fleet/fleet_row.hpp"

// What the CSV and JSON Lines readers share: the columns and where a value goes.
namespace morvath::fleet {

// The names that are not fleet columns as an Input error naming them ("what":
// "columns", "keys"); with `requireAccount`, also a lack of accountnum or
// accountname.
Result<void> checkColumns(const std::vector<std::string>& names, std::string_view what, bool requireAccount);

// Puts `value` into the row's member named `column` (a known column).
void setColumn(FleetRow& row, std::string_view column, std::string_view value);

// The two readers behind readFleetFile.
Result<std::vector<FleetRow>> readCsvRows(std::string_view text);
Result<std::vector<FleetRow>> readJsonLinesRows(std::string_view text);

}  // namespace morvath::fleet
