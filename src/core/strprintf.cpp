/*
 * Expands a format by copying its literal text and handling one conversion at a time.
 * walkConversion finds where each directive ends and how many arguments it reads; that slice goes
 * to appendConversion, which lays out text itself and passes the rest to snprintf. The argument
 * list is consumed strictly in order, so the format must have been checked against it beforehand.
 */
#include "core/strprintf.hpp"

#include <cstdio>
#include <cstdlib>

namespace morvath::format_detail {

// At run time a malformed conversion ends here too; returning would let the walker index past the
// end of the format.
void formatDoesNotFitItsArguments() { std::abort(); }

namespace {

// One conversion other than %s through the C library, with its '*' values.
template <class Value>
void appendPrintf(std::string& out, const std::string& directive, std::span<const int> stars, Value value) {
  // snprintf reads one int for each '*' in the directive, so exactly that many must come before
  // the value.
  const auto print = [&](char* buffer, std::size_t size) {
    switch (stars.size()) {
      case 0:
        return std::snprintf(buffer, size, directive.c_str(), value);
      case 1:
        return std::snprintf(buffer, size, directive.c_str(), stars[0], value);
      default:
        return std::snprintf(buffer, size, directive.c_str(), stars[0], stars[1], value);
    }
  };
  // A null buffer of size 0 only measures: "%5d" with 42 needs 5.
  const int needed = print(nullptr, 0);
  if (needed <= 0) return;
  const std::size_t start = out.size();
  // snprintf also writes a closing NUL, so one byte more is made and then cut off: for 5
  // characters, 6 are added and 5 kept.
  out.resize(start + static_cast<std::size_t>(needed) + 1);
  print(out.data() + start, static_cast<std::size_t>(needed) + 1);
  out.resize(start + static_cast<std::size_t>(needed));
}

// %s by hand: the text need not end in a NUL. Flags other than '-' mean
// nothing to %s.
void appendText(std::string& out, std::string_view directive, std::span<const int> stars,
                std::string_view text) {
  // Starts past the '%'. The scans need no bounds check, because the closing 's' stops each of
  // them.
  std::size_t at = 1;
  bool left = false;
  while (std::string_view("-+ #0").find(directive[at]) != std::string_view::npos)
    left |= directive[at++] == '-';
  std::size_t star = 0;
  long width = 0;
  if (directive[at] == '*') {
    width = stars[star++];
    ++at;
  }
  for (; directive[at] >= '0' && directive[at] <= '9'; ++at) width = width * 10 + (directive[at] - '0');
  // A negative '*' width means left-justified, as in printf: -6 with "abc" gives the text, then
  // three spaces.
  if (width < 0) {
    left = true;
    width = -width;
  }
  if (directive[at] == '.') {
    ++at;
    long precision = 0;
    if (directive[at] == '*') {
      precision = stars[star++];
    } else {
      for (; directive[at] >= '0' && directive[at] <= '9'; ++at)
        precision = precision * 10 + (directive[at] - '0');
    }
    // Counts bytes, not characters. A negative '*' precision counts as none, while a bare '.'
    // leaves 0 and yields no text.
    if (precision >= 0) text = text.substr(0, static_cast<std::size_t>(precision));
  }
  // Compared before subtracting, since the unsigned difference would wrap for text longer than the
  // width.
  const std::size_t padding =
      static_cast<std::size_t>(width) > text.size() ? static_cast<std::size_t>(width) - text.size() : 0;
  if (!left) out.append(padding, ' ');
  out.append(text);
  if (left) out.append(padding, ' ');
}

void appendConversion(std::string& out, std::string_view directive, std::span<const Argument> taken) {
  int stars[2] = {};
  // The value comes last, after its '*' values: "%*.*f" takes three arguments, so starCount is 2.
  const std::size_t starCount = taken.size() - 1;
  for (std::size_t i = 0; i < starCount && i < 2; ++i) stars[i] = static_cast<int>(taken[i].integer);
  const std::span<const int> starValues(stars, starCount);
  const Argument& value = taken.back();
  const char conversion = directive.back();
  if (conversion == 's') return appendText(out, directive, starValues, value.text);
  const std::string text(directive);
  const bool isSigned = value.kind == Argument::Kind::Signed;
  // The format check accepts either signedness for an integer conversion, so %u may meet an int
  // and %d an unsigned; the value is read from the member its kind filled.
  const long long asSigned = isSigned ? value.integer : static_cast<long long>(value.natural);
  const unsigned long long asUnsigned =
      isSigned ? static_cast<unsigned long long>(value.integer) : value.natural;
  const std::string_view length = directive.substr(0, directive.size() - 1);
  // "ll" is tested first because it also ends in 'l'. The casts below must give the exact type the
  // length modifier names, as snprintf reads its variadic arguments by it; h and hh take the
  // promoted int.
  const bool longLong = length.ends_with("ll");
  const bool isLong = !longLong && length.ends_with('l');
  const bool isSize = length.ends_with('z');
  switch (conversion) {
    case 'd':
    case 'i':
      if (longLong) return appendPrintf(out, text, starValues, asSigned);
      if (isLong) return appendPrintf(out, text, starValues, static_cast<long>(asSigned));
      if (isSize) return appendPrintf(out, text, starValues, static_cast<std::ptrdiff_t>(asSigned));
      return appendPrintf(out, text, starValues, static_cast<int>(asSigned));
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      if (longLong) return appendPrintf(out, text, starValues, asUnsigned);
      if (isLong) return appendPrintf(out, text, starValues, static_cast<unsigned long>(asUnsigned));
      if (isSize) return appendPrintf(out, text, starValues, static_cast<std::size_t>(asUnsigned));
      return appendPrintf(out, text, starValues, static_cast<unsigned>(asUnsigned));
    case 'c':
      return appendPrintf(out, text, starValues, static_cast<int>(asSigned));
    case 'p':
      return appendPrintf(out, text, starValues, value.pointer);
    default:
      return appendPrintf(out, text, starValues, value.floating);
  }
}

}  // namespace

std::string format(std::string_view format, std::span<const Argument> arguments) {
  std::string out;
  out.reserve(format.size() + 16 * arguments.size());
  std::size_t next = 0;
  for (std::size_t at = 0; at < format.size();) {
    const std::size_t percent = format.find('%', at);
    // When no '%' is left, percent is npos and substr clamps the huge count to the tail.
    out.append(format.substr(at, percent - at));
    if (percent == std::string_view::npos) break;
    if (format.substr(percent, 2) == "%%") {
      out += '%';
      at = percent + 2;
      continue;
    }
    const std::size_t first = next;
    // Only counts here: "%*d" moves next by two, so the slice holds the width and the value.
    at = walkConversion(format, percent + 1, [&](Expected) { ++next; });
    appendConversion(out, format.substr(percent, at - percent), arguments.subspan(first, next - first));
  }
  return out;
}

}  // namespace morvath::format_detail
