#pragma once

#include <string>

#include "mfa/picture.hpp"

namespace morvath::mfa {

// Files larger than this are not pictures of a QR code.
inline constexpr size_t kMaxPictureFileBytes = size_t{64} << 20;

// The PNG or JPEG picture in the file at `path`; "-" reads standard input to its end.
Result<GreyImage> readPictureFile(const std::string& path);

}  // namespace morvath::mfa
