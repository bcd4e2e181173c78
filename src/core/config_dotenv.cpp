// dotenv files: "KEY=value" lines, an optional "export " in front, # comments.
// A value in double quotes may hold escapes (\n \r \t \\ \" \$) and line
// breaks; one in single quotes is taken literally; an unquoted value ends at
// the line's end or at a # that follows a blank.
#include <algorithm>
#include <string>

#include "core/config_formats.hpp"
#include "core/strprintf.hpp"

namespace morvath::config_formats {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

// Walks the text once with pos_ as the cursor. It holds only a view, so the text must outlive it,
// and one Reader serves one run.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Stops at the first error and then drops the values read so far, so a caller gets the whole
  // file or none of it.
  ParsedConfig run() {
    ParsedConfig result;
    while (result.error.empty()) {
      while (!atEnd() && (isBlank(peek()) || peek() == '\n' || peek() == '\r')) ++pos_;
      if (atEnd()) break;
      if (peek() == '#') {
        skipToLineEnd();
        continue;
      }
      entry(result);
    }
    if (!result.error.empty()) result.values.clear();
    return result;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  // A carriage return counts as a line end, which keeps it out of unquoted values in files with
  // CRLF line breaks.
  bool atLineEnd() const { return atEnd() || peek() == '\n' || peek() == '\r'; }
  void skipBlanks() {
    while (!atEnd() && isBlank(peek())) ++pos_;
  }
  void skipToLineEnd() {
    while (!atLineEnd()) ++pos_;
  }
  // Counted from pos_ at the time of the call. An unterminated quote is therefore reported at the
  // last line, where the scan gave up, not where the quote opened.
  int line() const { return 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + pos_, '\n')); }
  void fail(ParsedConfig& result, const char* problem) {
    result.error = strprintf("line %d: %s", line(), problem);
  }

  std::string name() {
    const size_t start = pos_;
    while (!atEnd() && isNameChar(peek())) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  void entry(ParsedConfig& result) {
    std::string key = name();
    // Only a blank after it makes "export" a prefix: "export A=1" sets A, while "export=1" sets a
    // variable named export.
    if (key == "export" && !atEnd() && isBlank(peek())) {
      skipBlanks();
      key = name();
    }
    if (key.empty()) return fail(result, "expected a variable name");
    skipBlanks();
    if (atEnd() || peek() != '=') return fail(result, "expected \"=\" after the variable name");
    ++pos_;
    const size_t before = pos_;
    skipBlanks();
    // Decides what a # right at the start means: "A= # note" has an empty value, "A=#fff" has the
    // value "#fff".
    const bool blankBefore = pos_ > before;

    std::string value;
    if (!atEnd() && (peek() == '"' || peek() == '\'')) {
      if (!quoted(value)) return fail(result, "unterminated quoted value");
      skipBlanks();
      if (!atEnd() && peek() == '#') skipToLineEnd();
      if (!atLineEnd()) return fail(result, "unexpected text after the quoted value");
    } else {
      const size_t start = pos_;
      // Further on, a # needs a blank before it to start a comment: "a#b # c" gives "a#b", the
      // trailing blank being trimmed below.
      if (!(blankBefore && !atEnd() && peek() == '#')) {
        while (!atLineEnd() && !(peek() == '#' && pos_ > start && isBlank(text_[pos_ - 1]))) ++pos_;
      }
      value = text_.substr(start, pos_ - start);
      while (!value.empty() && isBlank(value.back())) value.pop_back();
      skipToLineEnd();
    }
    // A name given twice keeps its last value.
    result.values[key] = value;
  }

  // Expects pos_ on the opening quote and leaves it after the closing one; false means that the
  // text ended first.
  bool quoted(std::string& value) {
    const char quote = text_[pos_++];
    while (!atEnd() && peek() != quote) {
      char c = text_[pos_++];
      if (quote == '"' && c == '\\' && !atEnd()) {
        const char next = text_[pos_++];
        if (const auto control = controlEscape(next)) {
          value.push_back(*control);
          continue;
        }
        switch (next) {
          case '\\':
          case '"':
          case '$':
            c = next;
            break;
          default:
            // An unknown escape keeps its backslash, so "\d" stays two characters.
            value.push_back('\\');
            c = next;
        }
      }
      value.push_back(c);
    }
    if (atEnd()) return false;
    ++pos_;  // the closing quote
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

ParsedConfig parseDotenv(std::string_view text) { return Reader(text).run(); }

}  // namespace morvath::config_formats
