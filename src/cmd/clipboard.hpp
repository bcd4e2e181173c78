#pragma once

#include <string>
#include <string_view>

// The desktop clipboard, through an external copy tool chosen once at start.
namespace morvath::clipboard {

// Chooses the copy tool; called once at process start.
void init();

// Puts exactly `text` on the clipboard (no line break added). Returns an error
// text, empty on success. Callers ignore failures.
std::string write(std::string_view text);

}  // namespace morvath::clipboard
