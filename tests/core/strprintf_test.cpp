#include "core/strprintf.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

namespace morvath {
namespace {

// Numbers go through the C library: each must come out as printf prints it.
template <class... Args>
std::string printed(const char* format, Args... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

TEST(Strprintf, NumbersAsPrintfPrintsThem) {
  EXPECT_EQ(strprintf("%d|%5d|%-5d|%05d|%+d", -42, 7, 7, 7, 7),
            printed("%d|%5d|%-5d|%05d|%+d", -42, 7, 7, 7, 7));
  EXPECT_EQ(strprintf("%u %x %X %#x %o %02x", 4000000000u, 255u, 255u, 255u, 8u, 10),
            printed("%u %x %X %#x %o %02x", 4000000000u, 255u, 255u, 255u, 8u, 10));
  EXPECT_EQ(strprintf("%ld %lld %zu %02ld", std::numeric_limits<long>::min(), -1LL,
                      std::size_t{18446744073709551615u}, 5L),
            printed("%ld %lld %zu %02ld", std::numeric_limits<long>::min(), -1LL,
                    std::size_t{18446744073709551615u}, 5L));
  EXPECT_EQ(strprintf("%.0f %8.0f %10.3f % g %2E %c", 2.5, 1e6, -3.14159, 0.5, 12345.678, 'x'),
            printed("%.0f %8.0f %10.3f % g %2E %c", 2.5, 1e6, -3.14159, 0.5, 12345.678, 'x'));
  EXPECT_EQ(strprintf("%*d|%-*d|%.*f", 6, 42, 4, 1, 2, 3.14159),
            printed("%*d|%-*d|%.*f", 6, 42, 4, 1, 2, 3.14159));
  EXPECT_EQ(strprintf("%80.3f|%-70d|", 1.5, 9), printed("%80.3f|%-70d|", 1.5, 9));  // longer than a line
  EXPECT_EQ(strprintf("100%% of %d", 3), "100% of 3");
  EXPECT_EQ(strprintf("no conversions"), "no conversions");
}

TEST(Strprintf, TextsOfEveryKindNeedNoTerminator) {
  const std::string text = "account";
  const std::string_view cut = std::string_view("prod-and-more").substr(0, 4);  // not NUL-terminated
  const char* none = nullptr;
  EXPECT_EQ(strprintf("%s %s %s %s", text, cut, "lit", none), "account prod lit (null)");
  EXPECT_EQ(strprintf("[%8s][%-8s][%.3s][%-6.2s][%*s]", cut, cut, text, text, 5, cut),
            "[    prod][prod    ][acc][ac    ][ prod]");
  EXPECT_EQ(strprintf("[%-*s]", -3, "a"), "[a  ]");  // a negative width justifies left
  EXPECT_EQ(strprintf("%s", std::string("nul\0in", 6)), std::string("nul\0in", 6));
}

}  // namespace
}  // namespace morvath
