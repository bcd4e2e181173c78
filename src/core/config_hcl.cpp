// HCL files: top-level attributes "name = value" with strings (also
// heredocs), numbers and booleans. Lists, objects and blocks ("name { ... }",
// "name "label" { ... }") are skipped, their names noted as structured: no
// setting is structured.
// Comments: #, // and /* */.
#include <algorithm>
#include <cctype>
#include <string>

#include "core/ascii.hpp"
#include "core/config_formats.hpp"
#include "core/config_nesting.hpp"
#include "core/strprintf.hpp"

namespace morvath::config_formats {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// Dots and dashes belong to a name, so "a.b-c" is one name. Heredoc markers and block labels use
// the same rule.
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// -?(0x<hex digits> | <digits>[.<digits>][(e|E)[+|-]<digits>])
bool isNumber(std::string_view word) {
  size_t i = 0;
  // Moves i over the accepted characters and tells whether there was at least one. The cast to
  // unsigned char is needed because std::isdigit and std::isxdigit are undefined for negative
  // values.
  const auto digits = [&](auto accept) {
    const size_t start = i;
    while (i < word.size() && accept(static_cast<unsigned char>(word[i]))) ++i;
    return i > start;
  };
  const auto decimal = [](unsigned char c) { return std::isdigit(c) != 0; };
  if (i < word.size() && word[i] == '-') ++i;
  // Tested before the decimal form, which would take the "0" and then fail at the "x".
  if (word.substr(i).starts_with("0x")) {
    i += 2;
    return digits([](unsigned char c) { return std::isxdigit(c) != 0; }) && i == word.size();
  }
  if (!digits(decimal)) return false;
  // A point or an exponent needs digits after it: "1.5e-3" is a number, "1." and "1e" are not.
  if (i < word.size() && word[i] == '.') {
    ++i;
    if (!digits(decimal)) return false;
  }
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    ++i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    if (!digits(decimal)) return false;
  }
  // The word must be used up, so "12ab" is refused although it starts with digits.
  return i == word.size();
}

// Methods report failure through error_, some also by returning false. Once it is set they return
// without reading on, and run stops; a new method has to do the same. The text is only viewed and
// must outlive the Reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  ParsedConfig run() {
    ParsedConfig result;
    // Each item either moves pos_ forward or sets the error, which is what makes this loop end.
    while (error_.empty()) {
      if (!skipSpaceAndComments(true)) break;
      if (atEnd()) break;
      item(result);
    }
    if (!error_.empty()) {
      result.values.clear();
      result.structured.clear();
      result.error = error_;
    }
    return result;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  bool startsWith(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
  int line() const { return 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + pos_, '\n')); }
  void fail(const char* problem) {
    // The first problem is kept, so a follow-up failure cannot hide the cause. The line is taken
    // from pos_, which must still be at the fault when this is called.
    if (error_.empty()) error_ = strprintf("line %d: %s", line(), problem);
  }

  // Skips blanks and comments, and line breaks when `lines` is set; false
  // (with the error set) on an unterminated /* comment.
  bool skipSpaceAndComments(bool lines) {
    while (!atEnd()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || c == '\r' || (lines && c == '\n')) {
        ++pos_;
      } else if (c == '#' || startsWith("//")) {
        while (!atEnd() && peek() != '\n') ++pos_;
      } else if (startsWith("/*")) {
        const auto end = text_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) {
          fail("unterminated /* comment");
          return false;
        }
        pos_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  // An "=" on the same line as the name makes an attribute; whatever else follows is treated as a
  // block. Line breaks are therefore not skipped between the name and the "=".
  void item(ParsedConfig& result) {
    std::string key;
    if (peek() == '"') {
      if (!quotedString(key)) return;
    } else if (isNameStart(peek())) {
      const size_t start = pos_;
      while (!atEnd() && isNameChar(peek())) ++pos_;
      key = text_.substr(start, pos_ - start);
    } else {
      return fail("expected an attribute name or a block");
    }
    if (!skipSpaceAndComments(false)) return;
    if (!atEnd() && peek() == '=') {
      ++pos_;
      if (!skipSpaceAndComments(false)) return;
      attributeValue(result, key);
      if (!error_.empty()) return;
      if (!skipSpaceAndComments(false)) return;
      // One comma after the value is tolerated. After that only blanks and comments may stand
      // before the line break or the end of the text, so "a = 1 b = 2" is refused.
      if (!atEnd() && peek() == ',') ++pos_;
      if (!skipSpaceAndComments(false)) return;
      if (!atEnd() && peek() != '\n') fail("expected a line break after the value");
      return;
    }
    result.structured.insert(key);
    block();
  }

  // A block: any labels (names or strings), then a braced body.
  void block() {
    // The brace or first label must be on the line of the block's name, because item stops at a
    // line break; after a label line breaks are skipped, so the brace may follow lower down.
    while (!atEnd() && peek() != '{') {
      std::string label;
      if (peek() == '"') {
        if (!quotedString(label)) return;
      } else if (isNameStart(peek())) {
        while (!atEnd() && isNameChar(peek())) ++pos_;
      } else {
        return fail("expected \"=\" or a block");
      }
      if (!skipSpaceAndComments(true)) return;
    }
    if (atEnd()) return fail("expected \"=\" or a block");
    skipBracketed();
  }

  void attributeValue(ParsedConfig& result, const std::string& key) {
    if (atEnd() || peek() == '\n') return fail("expected a value");
    const char c = peek();
    std::string value;
    if (c == '"') {
      if (quotedString(value)) result.values[key] = value;
    } else if (startsWith("<<")) {
      if (heredoc(value)) result.values[key] = value;
    } else if (c == '[' || c == '{') {
      result.structured.insert(key);
      skipBracketed();
    } else {
      // A bare word runs up to white space, a comma or a comment. It is stored as written and not
      // converted: 0x1F stays "0x1F".
      const size_t start = pos_;
      while (!atEnd() && !isSpace(peek()) && peek() != ',' && peek() != '#' && !startsWith("//") &&
             !startsWith("/*")) {
        ++pos_;
      }
      const std::string word(text_.substr(start, pos_ - start));
      if (word == "true" || word == "false" || isNumber(word)) {
        result.values[key] = word;
      } else {
        pos_ = start;
        fail("expected a string, number, boolean, list or object");
      }
    }
  }

  // Expects pos_ on the opening quote and appends to out. An unescaped line break ends the scan
  // and is reported as an unterminated string.
  bool quotedString(std::string& out) {
    ++pos_;  // the opening quote
    while (!atEnd() && peek() != '"' && peek() != '\n') {
      char c = text_[pos_++];
      if (c == '\\' && !atEnd()) {
        const char next = text_[pos_++];
        if (const auto control = controlEscape(next)) {
          out.push_back(*control);
          continue;
        }
        switch (next) {
          case '"':
          case '\\':
            c = next;
            break;
          case 'u': {
            const long cp = unicodeEscapeAt(text_, pos_);
            if (cp < 0) {
              fail("malformed \\u escape");
              return false;
            }
            pos_ += 4;
            appendUtf8(out, static_cast<unsigned int>(cp));
            continue;
          }
          default:
            // Other escapes keep their backslash: "\d" gives both characters.
            out.push_back('\\');
            c = next;
        }
      }
      out.push_back(c);
    }
    if (atEnd() || peek() != '"') {
      fail("unterminated string");
      return false;
    }
    ++pos_;
    return true;
  }

  // <<ID or <<-ID (indented closing line allowed), the lines up to the line
  // holding only ID; the text keeps its line breaks.
  bool heredoc(std::string& out) {
    pos_ += 2;
    // The dash has to be taken before the marker is read: isNameChar accepts it, so it would
    // otherwise become part of the marker.
    const bool indented = !atEnd() && peek() == '-';
    if (indented) ++pos_;
    const size_t start = pos_;
    while (!atEnd() && isNameChar(peek())) ++pos_;
    const std::string_view marker = text_.substr(start, pos_ - start);
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\r')) ++pos_;
    if (marker.empty() || atEnd() || peek() != '\n') {
      fail("malformed heredoc");
      return false;
    }
    ++pos_;
    while (!atEnd()) {
      // On a last line without a line break find gives npos; the minimum turns that into the
      // text's end, so a marker there still closes the heredoc.
      const size_t eol = std::min(text_.find('\n', pos_), text_.size());
      std::string_view lineText = text_.substr(pos_, eol - pos_);
      // Without this a marker in a file with CRLF line breaks would not match, and the value would
      // hold carriage returns.
      if (!lineText.empty() && lineText.back() == '\r') lineText.remove_suffix(1);
      std::string_view trimmed = lineText;
      // The blanks are dropped just for the comparison; the value keeps the indentation of its
      // lines.
      if (indented) {
        while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t'))
          trimmed.remove_prefix(1);
      }
      if (trimmed == marker) {
        // Left on the line break, not behind it, because item expects one after a value.
        pos_ = eol;
        // The break before the closing line is not part of the value: the lines "a" and "b" give
        // "a\nb".
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return true;
      }
      out.append(lineText);
      out.push_back('\n');
      // Without the minimum, a last line with no line break would put pos_ one past the end of the
      // text.
      pos_ = std::min(eol + 1, text_.size());
    }
    fail("unterminated heredoc");
    return false;
  }

  // Skips a [...] or {...} with everything nested in it.
  void skipBracketed() {
    // A stack of the closing brackets still due, innermost last: after "[{" it holds "]}".
    std::string open;
    std::string ignored;
    // Callers stand on an opening bracket, so the first pass fills the stack. It is not empty in
    // later passes either, as the loop ends when it empties, and open.back() below depends on
    // that.
    do {
      if (!skipSpaceAndComments(true)) return;
      if (atEnd()) return fail("unclosed bracket");
      const char c = peek();
      if (c == '[' || c == '{') {
        if (open.size() == kMaxNesting) return fail(kTooDeep);
        open.push_back(c == '[' ? ']' : '}');
        ++pos_;
      } else if (c == ']' || c == '}') {
        if (c != open.back()) return fail("mismatched bracket");
        open.pop_back();
        ++pos_;
      } else if (c == '"') {
        // Strings and heredocs are read as a whole, so that a bracket inside one is not counted;
        // their text goes unused.
        if (!quotedString(ignored)) return;
      } else if (startsWith("<<")) {
        if (!heredoc(ignored)) return;
      } else {
        ++pos_;
      }
    } while (!open.empty());
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

ParsedConfig parseHcl(std::string_view text) { return Reader(text).run(); }

}  // namespace morvath::config_formats
