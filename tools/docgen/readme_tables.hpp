#pragma once

#include <string>
#include <string_view>
#include <vector>

// The parts of the README the manual page repeats, so that both say the same.
namespace morvath::cmd {

// The rows of the first pipe table under the heading `## <section>`, without
// its header and separator rows, each cell trimmed.
std::vector<std::vector<std::string>> readmeTable(std::string_view readme, std::string_view section);

// The items of the first "- " list under the heading `## <section>`, each with
// its continuation lines joined by blanks.
std::vector<std::string> readmeList(std::string_view readme, std::string_view section);

}  // namespace morvath::cmd
