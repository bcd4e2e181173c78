#pragma once

#include <simdjson.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Lenient reading of JSON into plain records, shared by the cache envelope and
// the vault's records: members a record does not have are skipped, a key
// matches its field exactly or else without regard to (ASCII) case, and a
// value of the wrong type, or a number that does not fit, leaves its field as
// it was. Only malformed JSON is an error.
namespace morvath::json {

using simdjson::ondemand::value;

// ASCII case-insensitive equality.
bool equalFold(std::string_view a, std::string_view b);

// The index in `names` of the field that `key` selects: the exact match if
// there is one, else the first match without regard to case; -1 for none.
int fieldIndex(std::string_view key, std::initializer_list<std::string_view> names);

// Each returns false only for malformed JSON; a wrong type leaves `target`
// unchanged and returns true.
bool readString(value& v, std::string& target);
bool readBool(value& v, bool& target);
bool readInt32(value& v, std::int32_t& target);
bool readInt64(value& v, std::int64_t& target);

}  // namespace morvath::json
