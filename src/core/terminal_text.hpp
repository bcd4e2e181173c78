#pragma once

#include <string>
#include <string_view>

namespace morvath {

// Text from the vault or a QR code, made harmless for a terminal: C0 controls
// other than tab, DEL, C1 controls (U+0080 to U+009F) and bytes outside
// well-formed UTF-8 are shown as \xHH (C1 by their code point), and the
// bidirectional controls as \uHHHH, so that no record can move the cursor,
// retitle the window, fake a line or reorder what the operator reads.
std::string terminalSafe(std::string_view text);

// The same for whole lines of output, whose line breaks are kept: the last
// guard of standard output and the log, for texts no caller escaped. Returns
// `text` itself when nothing needs escaping, else the escaped text, kept in
// `storage`.
std::string_view terminalSafeLines(std::string_view text, std::string& storage);

// True when terminalSafe would return the text unchanged (cheap for ASCII).
bool isTerminalSafe(std::string_view text);

}  // namespace morvath
