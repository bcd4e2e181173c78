#pragma once

namespace morvath::cyberark {

// True for a Unicode letter (general category L*) or decimal digit (Nd).
bool isUnicodeLetterOrDigit(char32_t c);

}  // namespace morvath::cyberark
