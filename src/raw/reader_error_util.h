#pragma once
// Building ReaderError messages that name the file, the scan and the cause.
#include <string>
#include <string_view>

#include "raw/raw_file_reader.h"

namespace quillon::raw {

// "<file>: scan <n>: <cause>", or "<file>: <cause>" when scan is 0 or less.
std::string readerMessage(std::string_view file, int scan, std::string_view cause);

// `text` with its control characters (C0, DEL and C1 as UTF-8) written as
// "\x1b" or "\u009b": messages quote file content, and a file must not be able
// to move a terminal's cursor, set its title or clear its screen.
std::string printable(std::string_view text);

[[noreturn]] void throwReaderError(ReaderError::Code code, std::string_view file, int scan,
                                   std::string_view cause);

}  // namespace quillon::raw
