#pragma once
// Building ReaderError messages that name the file, the scan, the byte and the cause.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "raw/raw_file_reader.h"

namespace quillon::raw {

// ": scan <n> at byte <b>", ": scan <n>", ": at byte <b>" or "": where in the
// file a fault lies, as messages give it after the file's name; a scan of 0 or
// less is none.
std::string readerPlace(int scan, std::optional<std::uint64_t> offset);

// "<file>" + readerPlace + ": <cause>".
std::string readerMessage(std::string_view file, int scan, std::string_view cause,
                          std::optional<std::uint64_t> offset = {});

[[noreturn]] void throwReaderError(ReaderError::Code code, std::string_view file, int scan,
                                   std::string_view cause, std::optional<std::uint64_t> offset = {});

}  // namespace quillon::raw
