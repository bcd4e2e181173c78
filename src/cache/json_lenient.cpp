#include "cache/json_lenient.hpp"

#include <limits>

#include "core/ascii.hpp"

namespace morvath::json {
namespace {

using simdjson::error_code;
using simdjson::ondemand::json_type;

// The value's type, or false when the JSON there is malformed.
bool typeOf(value& v, json_type& type) { return v.type().get(type) == simdjson::SUCCESS; }

// Numbers that do not fit, or that are not integers, are the lenient kind of
// failure; a malformed number is not.
bool numberMismatch(error_code error) {
  return error == simdjson::INCORRECT_TYPE || error == simdjson::NUMBER_OUT_OF_RANGE;
}

// A value that is not of the field's type is skipped, but it must still be
// well-formed JSON: skipping checks only the structure, not the atoms.
bool wellFormedScalar(value& v, json_type type) {
  switch (type) {
    case json_type::string: {
      std::string_view text;
      return v.get_string().get(text) == simdjson::SUCCESS;
    }
    case json_type::number: {
      double number;
      const error_code error = v.get_double().get(number);
      return error == simdjson::SUCCESS || error == simdjson::NUMBER_OUT_OF_RANGE;
    }
    case json_type::boolean: {
      bool flag;
      return v.get_bool().get(flag) == simdjson::SUCCESS;
    }
    case json_type::null: {
      bool null = false;
      return v.is_null().get(null) == simdjson::SUCCESS && null;
    }
    default:
      return true;  // arrays and objects are checked when they are skipped
  }
}

}  // namespace

bool skipChecked(value& v) {
  json_type type;
  return typeOf(v, type) && wellFormedScalar(v, type);
}

int fieldIndex(std::string_view key, std::span<const std::string_view> names) {
  int index = 0;
  for (const auto name : names) {
    if (name == key) return index;
    ++index;
  }
  index = 0;
  for (const auto name : names) {
    if (equalIgnoringAsciiCase(name, key)) return index;
    ++index;
  }
  return -1;
}

simdjson::error_code keyText(simdjson::ondemand::field& field, std::string_view& key) {
  // The parser has checked the key's string already; its closing quote is the
  // first quote that no backslash comes before.
  const char* const start = field.key().raw();
  const char* end = start;
  while (*end != '"' && *end != '\\') ++end;
  if (*end == '"') {
    key = std::string_view(start, static_cast<std::size_t>(end - start));
    return simdjson::SUCCESS;
  }
  return field.unescaped_key().get(key);
}

bool readString(value& v, std::string& target) {
  json_type type;
  if (!typeOf(v, type)) return false;
  if (type != json_type::string) return wellFormedScalar(v, type);
  std::string_view text;
  if (v.get_string().get(text) != simdjson::SUCCESS) return false;
  target.assign(text);
  return true;
}

bool readText(value& v, std::string_view& target) {
  json_type type;
  if (!typeOf(v, type)) return false;
  if (type != json_type::string) return wellFormedScalar(v, type);
  // The token runs from its opening quote to the next token: the closing
  // quote, then blanks. Without a backslash nothing needs decoding.
  std::string_view token = v.raw_json_token();
  token.remove_suffix(token.size() - 1 - token.find_last_not_of(" \t\n\r"));
  const std::string_view inner = token.substr(1, token.size() - 2);
  if (inner.find('\\') == std::string_view::npos) {
    target = inner;
    return true;
  }
  return v.get_string().get(target) == simdjson::SUCCESS;
}

bool readBool(value& v, bool& target) {
  json_type type;
  if (!typeOf(v, type)) return false;
  if (type != json_type::boolean) return wellFormedScalar(v, type);
  return v.get_bool().get(target) == simdjson::SUCCESS;
}

bool readInt64(value& v, std::int64_t& target) {
  json_type type;
  if (!typeOf(v, type)) return false;
  if (type != json_type::number) return wellFormedScalar(v, type);
  std::int64_t number = 0;
  const error_code error = v.get_int64().get(number);
  if (error == simdjson::SUCCESS) {
    target = number;
    return true;
  }
  return numberMismatch(error) && wellFormedScalar(v, type);
}

bool readInt32(value& v, std::int32_t& target) {
  std::int64_t number = 0;
  bool present = false;
  json_type type;
  if (!typeOf(v, type)) return false;
  if (type != json_type::number) return wellFormedScalar(v, type);
  const error_code error = v.get_int64().get(number);
  if (error != simdjson::SUCCESS) return numberMismatch(error) && wellFormedScalar(v, type);
  present = number >= std::numeric_limits<std::int32_t>::min() &&
            number <= std::numeric_limits<std::int32_t>::max();
  if (present) target = static_cast<std::int32_t>(number);
  return true;
}

}  // namespace morvath::json
