#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/secret.hpp"

// The files of an import: the input that holds root credentials, and the
// results file that must never hold them.
namespace morvath::cmd {

// The whole text of `path` ("-": standard input; a pipe will do), at most
// `limit` bytes, read without leaving an unwiped copy. A regular file that
// group or others can read is read all the same, with a warning in `warning`.
Result<Secret> readSecretFile(const std::string& path, std::size_t limit, std::string& warning);

// The text of a results file to resume from (empty when it does not exist yet).
Result<std::string> readResultsFile(const std::string& path, std::size_t limit);

// The results file opened for appending lines, created 0600; a symbolic
// link is refused.
Result<int> openResultsFile(const std::string& path);

// Overwrites the file's bytes with zeros, flushes them to the disk and
// removes the file.
Result<void> shredFile(const std::string& path);

}  // namespace morvath::cmd
