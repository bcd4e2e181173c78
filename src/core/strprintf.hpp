#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// printf-style formatting into a std::string (g++ 12 has no std::format).
// Text arguments may be std::string, std::string_view or C strings, all
// taken by %s. The format is checked against the arguments when the call is
// compiled, as the compiler checks printf's: a mismatch does not build.
namespace morvath {
namespace format_detail {

// An argument as the formatter reads it.
struct Argument {
  enum class Kind { Signed, Unsigned, Floating, Text, Pointer };
  Kind kind = Kind::Signed;
  long long integer = 0;
  unsigned long long natural = 0;
  double floating = 0;
  std::string_view text{};
  const void* pointer = nullptr;
};

template <class T>
constexpr bool isText = std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                        std::is_same_v<T, const char*> || std::is_same_v<T, char*>;

template <class T>
constexpr Argument::Kind kindOf() {
  using U = std::remove_cvref_t<std::decay_t<T>>;
  if constexpr (isText<U>) {
    return Argument::Kind::Text;
  } else if constexpr (std::is_floating_point_v<U>) {
    return Argument::Kind::Floating;
  } else if constexpr (std::is_pointer_v<U>) {
    return Argument::Kind::Pointer;
  } else if constexpr (std::is_integral_v<U>) {
    return std::is_signed_v<U> ? Argument::Kind::Signed : Argument::Kind::Unsigned;
  } else {
    static_assert(sizeof(U) == 0, "strprintf takes numbers, pointers and texts");
  }
}

template <class T>
constexpr std::size_t sizeOf() {
  using U = std::remove_cvref_t<std::decay_t<T>>;
  if constexpr (std::is_integral_v<U>) return sizeof(U);
  return 0;
}

struct Expected {
  Argument::Kind kind;
  std::size_t size;  // of an integer argument; 0: any
};

// Reached only while checking a format that does not fit its arguments: a
// call to it is not a constant expression, so the build stops here.
void formatDoesNotFitItsArguments();

// Walks one conversion of `format` from `at` (just past the '%'), calling
// take(expected) for every argument it reads; returns the position past it.
template <class Take>
constexpr std::size_t walkConversion(std::string_view format, std::size_t at, Take&& take) {
  constexpr Expected kInt{Argument::Kind::Signed, sizeof(int)};
  while (at < format.size() && std::string_view("-+ #0").find(format[at]) != std::string_view::npos) ++at;
  if (at < format.size() && format[at] == '*') {
    take(kInt);
    ++at;
  }
  while (at < format.size() && format[at] >= '0' && format[at] <= '9') ++at;
  if (at < format.size() && format[at] == '.') {
    ++at;
    if (at < format.size() && format[at] == '*') {
      take(kInt);
      ++at;
    }
    while (at < format.size() && format[at] >= '0' && format[at] <= '9') ++at;
  }
  std::size_t size = sizeof(int);
  if (format.substr(at, 2) == "ll") {
    size = sizeof(long long), at += 2;
  } else if (at < format.size() && format[at] == 'l') {
    size = sizeof(long), ++at;
  } else if (at < format.size() && format[at] == 'z') {
    size = sizeof(std::size_t), ++at;
  } else if (format.substr(at, 2) == "hh" || (at < format.size() && format[at] == 'h')) {
    at += at + 1 < format.size() && format[at + 1] == 'h' ? 2 : 1;  // promoted to int
  }
  if (at >= format.size()) formatDoesNotFitItsArguments();
  switch (format[at]) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'c':
      take(Expected{Argument::Kind::Signed, size});
      break;
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'e':
    case 'E':
    case 'a':
    case 'A':
      take(Expected{Argument::Kind::Floating, 0});
      break;
    case 's':
      take(Expected{Argument::Kind::Text, 0});
      break;
    case 'p':
      take(Expected{Argument::Kind::Pointer, 0});
      break;
    default:
      formatDoesNotFitItsArguments();
  }
  return at + 1;
}

// Calls take(expected) for every argument the format reads, in order.
template <class Take>
constexpr void walkFormat(std::string_view format, Take&& take) {
  for (std::size_t at = 0; at < format.size();) {
    if (format[at] != '%') {
      ++at;
    } else if (at + 1 < format.size() && format[at + 1] == '%') {
      at += 2;
    } else {
      at = walkConversion(format, at + 1, take);
    }
  }
}

template <class... Args>
struct CheckedFormat {
  // consteval: every call's format is checked while it is compiled.
  template <std::size_t N>
  consteval CheckedFormat(const char (&literal)[N]) : text(literal, N - 1) {
    constexpr Argument::Kind kinds[] = {kindOf<Args>()..., Argument::Kind::Text};
    constexpr std::size_t sizes[] = {sizeOf<Args>()..., 0};
    std::size_t next = 0;
    walkFormat(text, [&](Expected expected) {
      if (next >= sizeof...(Args)) formatDoesNotFitItsArguments();
      const Argument::Kind kind = kinds[next];
      const bool integer = kind == Argument::Kind::Signed || kind == Argument::Kind::Unsigned;
      const bool fits = expected.kind == Argument::Kind::Signed
                            ? integer && (sizes[next] <= expected.size &&
                                          (expected.size == sizeof(int) || sizes[next] == expected.size))
                            : kind == expected.kind;
      if (!fits) formatDoesNotFitItsArguments();
      ++next;
    });
    if (next != sizeof...(Args)) formatDoesNotFitItsArguments();
  }
  std::string_view text;
};

template <class T>
Argument argument(const T& value) {
  using U = std::remove_cvref_t<std::decay_t<T>>;
  Argument a;
  a.kind = kindOf<T>();
  if constexpr (isText<U>) {
    if constexpr (std::is_array_v<T>) {
      a.text = std::string_view(value);
    } else if constexpr (std::is_pointer_v<U>) {
      a.text = value ? std::string_view(value) : std::string_view("(null)");
    } else {
      a.text = value;
    }
  } else if constexpr (std::is_floating_point_v<U>) {
    a.floating = static_cast<double>(value);
  } else if constexpr (std::is_pointer_v<U>) {
    a.pointer = value;
  } else if constexpr (std::is_signed_v<U>) {
    a.integer = static_cast<long long>(value);
  } else {
    a.natural = static_cast<unsigned long long>(value);
  }
  return a;
}

std::string format(std::string_view format, std::span<const Argument> arguments);

}  // namespace format_detail

template <class... Args>
std::string strprintf(format_detail::CheckedFormat<std::type_identity_t<Args>...> format,
                      const Args&... args) {
  const format_detail::Argument arguments[] = {format_detail::argument(args)..., format_detail::Argument()};
  return format_detail::format(format.text, std::span(arguments, sizeof...(Args)));
}

}  // namespace morvath
