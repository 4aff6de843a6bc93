#pragma once
// Building ReaderError messages that name the file, the scan and the cause.
#include <string>
#include <string_view>

#include "raw/raw_file_reader.h"

namespace quillon::raw {

// "<file>: scan <n>: <cause>", or "<file>: <cause>" when scan is 0 or less.
std::string readerMessage(std::string_view file, int scan, std::string_view cause);

[[noreturn]] void throwReaderError(ReaderError::Code code, std::string_view file, int scan,
                                   std::string_view cause);

}  // namespace quillon::raw
