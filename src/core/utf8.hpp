#pragma once

#include <cstddef>
#include <string_view>

namespace morvath {

// Length of the well-formed UTF-8 sequence starting at text[at] (1 for ASCII),
// or 0 when the byte there does not start one (stray continuation bytes,
// overlong forms, surrogates, code points above U+10FFFF, truncated sequences).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// The code point of the well-formed sequence of `length` bytes at text[at].
char32_t utf8CodePoint(std::string_view text, std::size_t at, std::size_t length);

}  // namespace morvath
