#pragma once

#include <string>
#include <string_view>

// The form-encoded bodies of STS and IAM (the AWS Query protocol).
namespace morvath::aws {

inline constexpr std::string_view kStsVersion = "2011-06-15";
inline constexpr std::string_view kIamVersion = "2010-05-08";

// A value as a form body carries it: the unreserved characters of RFC 3986
// as they are, every other byte as %XX.
std::string formEncode(std::string_view text);

}  // namespace morvath::aws
