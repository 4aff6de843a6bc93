#pragma once
// Text quoted from a file or a command line, made safe to print on a terminal.
#include <string>
#include <string_view>

namespace quillon {

// `text` with its control characters (C0, DEL and C1 as UTF-8) written as
// "\x1b" or "\u009b": messages quote file content, and a file must not be able
// to move a terminal's cursor, set its title or clear its screen.
std::string printable(std::string_view text);

}  // namespace quillon
