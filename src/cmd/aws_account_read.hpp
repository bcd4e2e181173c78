#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "aws/answers.hpp"

// What audit --aws and seal share as they read the Organization's accounts:
// which of them a search takes, and the read's progress line.
namespace morvath::cmd {

// The account's number or its name in AWS contains `search`; an empty
// search takes every account.
bool awsAccountMatches(const aws::OrganizationAccount& account, std::string_view search);

// "\r<doing>: 12 of 400 accounts", rewritten in place on standard error when
// it is a terminal (a log file gets no progress line), blanked at the end.
std::function<void(std::size_t done, std::size_t total)> accountReadProgress(std::string_view doing);

}  // namespace morvath::cmd
