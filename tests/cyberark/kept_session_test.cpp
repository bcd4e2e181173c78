// What a kept session is stored as and what is taken back from the keyring:
// only what this version wrote, with an end the clock can hold.
#include "cyberark/kept_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "cyberark/logon/token_lifetime.hpp"

namespace morvath::cyberark {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

struct Kept {
  std::string scheme;
  std::string identityBase;
  std::optional<long long> end;  // seconds since the epoch
  std::string token;
};

TEST(KeptSessionPayload, WhatIsWrittenIsReadBackAndNothingElse) {
  const std::string head = "morvath-session 1\n";
  const std::string longToken(kTokenLimit + 1, 't');
  struct Case {
    std::string payload;
    std::optional<Kept> read;  // nullopt: refused
  };
  const Case cases[] = {
      // Written by the vault's own logons, by Identity, and with the latest end the clock holds.
      {head + "\n\n0\nvault-token-1", Kept{"", "", std::nullopt, "vault-token-1"}},
      {head + "Bearer \nhttps://id.example\n1900000000\neyJ.a-b_c",
       Kept{"Bearer ", "https://id.example", 1900000000, "eyJ.a-b_c"}},
      {head + "Bearer \nhttps://id.example:8443\n9223372036\nx",
       Kept{"Bearer ", "https://id.example:8443", 9223372036, "x"}},
      // Not written by this version, or cut short.
      {"", std::nullopt},
      {"morvath-session 2\n\n\n0\ntoken", std::nullopt},
      {head + "\n0\ntoken", std::nullopt},
      // A token that cannot go into a header line as it is.
      {head + "\n\n0\n", std::nullopt},
      {head + "\n\n0\ntoken\r\nX-Other: 1", std::nullopt},
      {head + "\n\n0\n" + longToken, std::nullopt},
      // A scheme that would put more than one word before the token.
      {head + "Bearer\n\n0\ntoken", std::nullopt},
      {head + "Bearer x \n\n0\ntoken", std::nullopt},
      {head + "Be\tarer \n\n0\ntoken", std::nullopt},
      // The logoff sends the token to the Identity host: an https:// address only.
      {head + "Bearer \nhttp://id.example\n0\ntoken", std::nullopt},
      {head + "Bearer \nid.example\n0\ntoken", std::nullopt},
      {head + "Bearer \nhttps://id.example/\n0\ntoken", std::nullopt},
      // An end that is no time, or none the clock can hold.
      {head + "\n\n\ntoken", std::nullopt},
      {head + "\n\n-1\ntoken", std::nullopt},
      {head + "\n\n+5\ntoken", std::nullopt},
      {head + "\n\n12x\ntoken", std::nullopt},
      {head + "\n\n9223372037\ntoken", std::nullopt},
      {head + "\n\n99999999999999999999\ntoken", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.substr(0, 80));
    const std::optional<SessionToken> read = sessionFromKeptPayload(c.payload);
    ASSERT_EQ(read.has_value(), c.read.has_value());
    if (!read) continue;
    EXPECT_EQ(read->scheme, c.read->scheme);
    EXPECT_EQ(read->identityBase, c.read->identityBase);
    EXPECT_EQ(read->token.view(), c.read->token);
    ASSERT_EQ(read->expires.has_value(), c.read->end.has_value());
    if (read->expires) {
      EXPECT_EQ(read->expires->time_since_epoch(), seconds(*c.read->end));
    }
    // Written again, it is the same payload.
    EXPECT_EQ(keptSessionPayload(*read).view(), c.payload);
  }
}

TEST(TokenLifetime, OnlyALifetimeWithinAYearGivesAnEnd) {
  const auto now = system_clock::now();
  const std::int64_t year = kLongestTokenLifetime;
  struct Case {
    std::optional<std::int64_t> lifetime;
    std::optional<system_clock::time_point> end;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{0, std::nullopt}, Case{-1, std::nullopt},
                        Case{year + 1, std::nullopt}, Case{INT64_MAX, std::nullopt},
                        Case{1, now + seconds(1)}, Case{year, now + seconds(year)}}) {
    SCOPED_TRACE(c.lifetime ? std::to_string(*c.lifetime) : "none");
    EXPECT_EQ(tokenEnd(c.lifetime, now), c.end);
  }
}

}  // namespace
}  // namespace morvath::cyberark
