/*
 * Decodes a safes answer with simdjson, all or nothing.
 */
#include <simdjson.h>

#include "cyberark/safes.hpp"

namespace morvath::cyberark {

bool decodeBody(std::string_view body, PasswordSafes& safes) {
  safes = {};
  simdjson::ondemand::parser parser;
  const simdjson::padded_string padded(body);
  simdjson::ondemand::document document;
  json::value value;
  const bool good = parser.iterate(padded).get(document) == simdjson::SUCCESS &&
                    document.get_value().get(value) == simdjson::SUCCESS &&
                    readRecord(value, safes).empty() &&
                    document.current_location().error() != simdjson::SUCCESS;
  // A failure halfway, or text after the JSON value, may leave fields already filled, so they are
  // emptied again.
  if (!good) safes = {};
  return good;
}

}  // namespace morvath::cyberark
