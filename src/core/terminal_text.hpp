#pragma once

#include <string>
#include <string_view>

namespace morvath {

// Text from the vault or a QR code, made harmless for a terminal: C0 controls
// other than tab, DEL, C1 controls (U+0080 to U+009F) and bytes outside
// well-formed UTF-8 are shown as \xHH (C1 by their code point), so that no
// record can move the cursor, retitle the window or hide a line.
std::string terminalSafe(std::string_view text);

}  // namespace morvath
