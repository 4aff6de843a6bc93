#pragma once
// The native reader of Thermo RAW (Finnigan) files, versions 57 to 66.
#include <cstddef>
#include <memory>

#include "raw/raw_file_reader.h"

namespace quillon {

// A reader for Thermo RAW files; openFile refuses anything else.
std::unique_ptr<RawFileReader> makeThermoRawReader();

// True when the file's first bytes are the RAW header magic (01 A1 and "Finnigan"
// in UTF-16LE); `n` is how many bytes `first` holds.
bool looksLikeThermoRaw(const unsigned char* first, std::size_t n);

}  // namespace quillon
