#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The small compact JSON writer of the vault's records: values are appended
// to one growing buffer, so a listing of many thousand records is encoded
// without building a document first.
namespace morvath::cyberark::jsonw {

// Appends `text` as a JSON string literal (see jsonQuote).
void appendString(std::string& out, std::string_view text);
void appendInt(std::string& out, std::int64_t number);
inline void appendBool(std::string& out, bool flag) { out += flag ? "true" : "false"; }

// Appends "key": (the key is one of our own, needing no escapes), preceded by
// a comma unless it is the object's first member.
inline void appendKey(std::string& out, std::string_view key, bool first = false) {
  if (!first) out += ',';
  out += '"';
  out += key;
  out += "\":";
}

}  // namespace morvath::cyberark::jsonw
