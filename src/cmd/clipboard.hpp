#pragma once

#include <string>
#include <string_view>

#include "core/secret.hpp"

// The desktop clipboard, through an external copy tool chosen once at start.
namespace morvath::clipboard {

// Chooses the copy tool; called once at process start.
void init();

// Puts exactly `text` on the clipboard (no line break added). Returns an error
// text, empty on success. Callers ignore failures.
std::string write(std::string_view text);

struct ReadResult {
  Secret text;
  std::string error;  // empty on success
};

// What the clipboard holds now, through the paste tool that goes with the copy tool.
ReadResult read();

// Empties the clipboard. Returns an error text, empty on success.
std::string clear();

}  // namespace morvath::clipboard
