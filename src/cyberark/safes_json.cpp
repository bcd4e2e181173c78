#include <simdjson.h>

#include "cyberark/safes.hpp"

namespace morvath::cyberark {
namespace {

using simdjson::ondemand::json_type;

bool forEachMember(json::value& value, std::initializer_list<std::string_view> names, auto&& visit) {
  return json::forEachMember(value, names, visit).empty();
}

bool decodeSafe(json::value& value, PasswordSafe& safe) {
  return forEachMember(
      value, {"SafeUrlId", "SafeName", "Description", "Location"}, [&](int index, json::value& field) {
        std::string* targets[] = {&safe.SafeUrlId, &safe.SafeName, &safe.Description, &safe.Location};
        return json::readString(field, *targets[index]);
      });
}

bool decodeSafeArray(json::value& value, std::vector<PasswordSafe>& safes) {
  json_type type;
  if (value.type().get(type)) return false;
  if (type != json_type::array) return true;
  simdjson::ondemand::array elements;
  if (value.get_array().get(elements)) return false;
  safes.clear();
  for (auto element : elements) {
    json::value item;
    if (element.get(item) || !decodeSafe(item, safes.emplace_back())) return false;
  }
  return true;
}

}  // namespace

bool decodeBody(std::string_view body, PasswordSafes& safes) {
  safes = {};
  simdjson::ondemand::parser parser;
  const simdjson::padded_string padded(body);
  simdjson::ondemand::document document;
  json::value value;
  const bool good = parser.iterate(padded).get(document) == simdjson::SUCCESS &&
                    document.get_value().get(value) == simdjson::SUCCESS &&
                    forEachMember(value, {"Safes", "ErrorCode", "ErrorMessage", "value", "count", "nextLink"},
                                  [&](int index, json::value& field) {
                                    switch (index) {
                                      case 0:
                                      case 3:
                                        return decodeSafeArray(field, safes.Safes);
                                      case 1:
                                        return json::readString(field, safes.Errorcode);
                                      case 2:
                                        return json::readString(field, safes.Errormessage);
                                      case 4:
                                        return json::readInt64(field, safes.Count);
                                      default:
                                        return json::readString(field, safes.Nextlink);
                                    }
                                  }) &&
                    document.current_location().error() != simdjson::SUCCESS;
  if (!good) safes = {};
  return good;
}

}  // namespace morvath::cyberark
