#pragma once

#include <string>

#include "core/result.hpp"

namespace morvath {

// The line a failure ends with, or "" for a value: tables of cases compare
// both outcomes against one expected text.
template <class T>
std::string errorText(const Result<T>& result) {
  return result ? std::string() : lastLine(result.error());
}

}  // namespace morvath
