// Arbitrary bytes as a fleet file: the CSV and JSON Lines readers must return
// rows or an error, never crash. Rows read from CSV are written back, every
// field quoted, and read again unchanged: the reader takes fields byte for
// byte, passwords included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fleet/fleet_row.hpp"

using morvath::fleet::FleetFormat;
using morvath::fleet::FleetRow;

namespace {

std::string quoted(std::string_view field) {
  std::string out = "\"";
  for (const char c : field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

bool sameRows(const std::vector<FleetRow>& a, const std::vector<FleetRow>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].accountNumber != b[i].accountNumber || a[i].accountName != b[i].accountName ||
        a[i].rootEmail != b[i].rootEmail || a[i].safe != b[i].safe ||
        a[i].password.view() != b[i].password.view() || a[i].mfaSecret.view() != b[i].mfaSecret.view())
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool csv = (data[0] & 1) == 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto rows = morvath::fleet::readFleetFile(text, csv ? FleetFormat::Csv : FleetFormat::JsonLines);
  if (!rows.ok()) return 0;
  for (std::size_t i = 0; i < rows.value().size(); ++i) {
    if (csv ? rows.value()[i].number != i + 1 : rows.value()[i].number == 0) std::abort();
  }
  if (!csv) return 0;
  std::string again = "accountnum,accountname,rootacct,password,mfasecret,safe\n";
  for (const auto& row : rows.value()) {
    if (!row.shapeProblem.empty()) return 0;  // its fields may sit in the wrong columns
    again += quoted(row.accountNumber) + "," + quoted(row.accountName) + "," + quoted(row.rootEmail) + "," +
             quoted(row.password.view()) + "," + quoted(row.mfaSecret.view()) + "," + quoted(row.safe) + "\n";
  }
  auto reread = morvath::fleet::readFleetFile(again, FleetFormat::Csv);
  if (!reread.ok() || !sameRows(reread.value(), rows.value())) std::abort();
  return 0;
}
