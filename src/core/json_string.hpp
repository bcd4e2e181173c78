#pragma once

#include <string>
#include <string_view>

namespace morvath {

// The text as one JSON string literal, quotes included, in the form every JSON
// body of this program uses: `"` and `\` escaped, \n \r \t as such, other
// control characters as \u00XX, "<", ">" and "&" as \u003c \u003e \u0026,
// U+2028 and U+2029 as \u2028 and \u2029, and each byte that is not part of
// well-formed UTF-8 as \ufffd.
std::string jsonQuote(std::string_view text);

// The same literal appended to `out`, for writers that build a large body in
// one buffer.
void appendJsonQuoted(std::string& out, std::string_view text);

}  // namespace morvath
