#pragma once

#include <simdjson.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Lenient reading of JSON into plain records, shared by the cache envelope and
// the vault's records: members a record does not have are skipped, a key
// matches its field exactly or else without regard to (ASCII) case, and a
// value of the wrong type, or a number that does not fit, leaves its field as
// it was. Only malformed JSON is an error.
namespace morvath::json {

using simdjson::ondemand::value;

// The index in `names` of the field that `key` selects: the exact match if
// there is one, else the first match without regard to case; -1 for none.
int fieldIndex(std::string_view key, std::span<const std::string_view> names);

// Each returns false only for malformed JSON; a wrong type leaves `target`
// unchanged and returns true.
bool readString(value& v, std::string& target);
// As readString, but `target` views the text where it lies in the input when
// it holds no escape, else in the parser's own buffer: valid while the
// document is, until it is iterated again or rewound.
bool readText(value& v, std::string_view& target);
bool readBool(value& v, bool& target);
bool readInt32(value& v, std::int32_t& target);
bool readInt64(value& v, std::int64_t& target);

// A member's key, viewed where it lies in the input when it holds no escape
// (keys almost never do, and decoding every key dominated reading a large
// list), else decoded into the parser's buffer.
simdjson::error_code keyText(simdjson::ondemand::field& field, std::string_view& key);

// Passes over a member that is not used, checking a scalar's spelling (the
// parser checks the structure of skipped arrays and objects only).
bool skipChecked(value& v);

// Calls visit(index, field) for every member of an object whose key selects
// one of `names` (see fieldIndex); visit returns false for malformed JSON.
// Returns an error text for malformed JSON, empty otherwise. A value that is
// not an object is left alone.
template <typename Visit>
std::string forEachMember(value& object, std::span<const std::string_view> names, Visit&& visit) {
  using simdjson::ondemand::json_type;
  json_type type;
  if (auto error = object.type().get(type)) return simdjson::error_message(error);
  if (type != json_type::object) return {};
  simdjson::ondemand::object members;
  if (auto error = object.get_object().get(members)) return simdjson::error_message(error);
  for (auto member : members) {
    simdjson::ondemand::field field;
    if (auto error = std::move(member).get(field)) return simdjson::error_message(error);
    std::string_view key;
    if (auto error = keyText(field, key)) return simdjson::error_message(error);
    const int index = fieldIndex(key, names);
    value& item = field.value();
    if (!(index < 0 ? skipChecked(item) : visit(index, item))) return "malformed value";
  }
  return {};
}

}  // namespace morvath::json
