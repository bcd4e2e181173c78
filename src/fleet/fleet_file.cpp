#include "fleet/fleet_columns.hpp"
#include "fleet/fleet_row.hpp"

namespace morvath::fleet {

Result<std::vector<FleetRow>> readFleetFile(std::string_view text, FleetFormat format) {
  return format == FleetFormat::Csv ? readCsvRows(text) : readJsonLinesRows(text);
}

}  // namespace morvath::fleet
