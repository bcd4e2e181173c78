#include "docgen/readme_tables.hpp"

namespace morvath::cmd {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The lines of the section's body: from after its heading to the next "## ".
std::vector<std::string_view> sectionLines(std::string_view readme, std::string_view section) {
  std::vector<std::string_view> lines;
  bool inside = false;
  const std::string heading = "## " + std::string(section);
  while (!readme.empty()) {
    const auto end = readme.find('\n');
    const std::string_view line = readme.substr(0, end);
    readme.remove_prefix(end == std::string_view::npos ? readme.size() : end + 1);
    if (line.starts_with("## ") || line.starts_with("# ")) {
      if (inside) break;
      inside = trimmed(line) == heading;
      continue;
    }
    if (inside) lines.push_back(line);
  }
  return lines;
}

// Cells of "| a | b |"; a "|" inside a code span belongs to the cell.
std::vector<std::string> cells(std::string_view row) {
  row = trimmed(row);
  row.remove_prefix(1);
  if (row.ends_with('|')) row.remove_suffix(1);
  std::vector<std::string> found;
  std::string cell;
  bool code = false;
  for (char c : row) {
    if (c == '`') code = !code;
    if (c == '|' && !code) {
      found.emplace_back(trimmed(cell));
      cell.clear();
    } else {
      cell += c;
    }
  }
  found.emplace_back(trimmed(cell));
  return found;
}

bool separatorRow(std::string_view row) { return row.find_first_not_of("|-: \t") == std::string_view::npos; }

}  // namespace

std::vector<std::vector<std::string>> readmeTable(std::string_view readme, std::string_view section) {
  std::vector<std::vector<std::string>> rows;
  bool started = false;
  for (std::string_view line : sectionLines(readme, section)) {
    const bool row = trimmed(line).starts_with('|');
    if (!row) {
      if (started) break;
      continue;
    }
    if (!started) {
      started = true;  // the header row
      continue;
    }
    if (!separatorRow(line)) rows.push_back(cells(line));
  }
  return rows;
}

std::vector<std::string> readmeList(std::string_view readme, std::string_view section) {
  std::vector<std::string> items;
  for (std::string_view line : sectionLines(readme, section)) {
    if (line.starts_with("- ")) {
      items.emplace_back(trimmed(line.substr(2)));
    } else if (!items.empty() && !trimmed(line).empty() && (line.front() == ' ' || line.front() == '\t')) {
      items.back() += " ";
      items.back() += trimmed(line);
    } else if (!items.empty()) {
      break;
    }
  }
  return items;
}

}  // namespace morvath::cmd
