/*
 * Converts account records between the vault's JSON and the program's types, and formats single
 * accounts as text.
 */
#include <simdjson.h>

#include "core/terminal_text.hpp"
#include "cyberark/accounts.hpp"
#include "cyberark/json_write.hpp"

namespace morvath::cyberark {

bool decodeBody(std::string_view body, PasswordVaultAccounts& accounts) {
  accounts = {};
  simdjson::ondemand::parser parser;
  const simdjson::padded_string padded(body);
  simdjson::ondemand::document document;
  json::value value;
  // Order matters: simdjson parses on demand, so the location reaches the end only after
  // readRecord has consumed the value. A location that can still be read means trailing text, as
  // in "{} x", and the body is refused.
  bool good = parser.iterate(padded).get(document) == simdjson::SUCCESS &&
              document.get_value().get(value) == simdjson::SUCCESS && readRecord(value, accounts).empty() &&
              document.current_location().error() != simdjson::SUCCESS;
  // A half-read page must not leak out: getEveryPage looks at errorCode before it looks at the
  // result.
  if (!good) accounts = {};
  return good;
}

std::string formatAccount(const PasswordVaultAccount& account) {
  std::string out;
  appendFields(out, account);
  return terminalSafe(out);  // it goes to the log and the terminal
}

std::string formatAccount(const PasswordVaultAccountView& account) {
  std::string out;
  appendFields(out, account);
  return out;
}

void appendJson(std::string& out, const AccountMap& map) {
  out += '{';
  bool first = true;
  for (const auto& [number, group] : map) {
    if (!first) out += ',';
    first = false;
    jsonw::appendString(out, number);
    out += ":[";
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i > 0) out += ',';
      // Entries are dereferenced unchecked, so a group must hold no null.
      appendJson(out, *group[i]);
    }
    out += ']';
  }
  out += '}';
}

}  // namespace morvath::cyberark
