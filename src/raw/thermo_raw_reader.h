#pragma once
// The native reader of Thermo RAW (Finnigan) files, versions 57 to 66.
#include <cstddef>
#include <memory>

#include "raw/raw_file_reader.h"

namespace quillon {

// A reader for Thermo RAW files; openFile refuses anything else.
// - Versions 57, 62, 63, 64 and 66 are read; other versions are refused by name, as
//   are packet types other than 18, 19, 20 and 21 (triple-quadrupole 16 and 24
//   included) and event codes whose filter-line token is not known.
// - The file's checksum and the positions of its streams are verified at open.
// - Peak lists: profile scans give their profile points (FT profiles with the zero
//   padding the vendor library writes), centroid scans every stored peak, also
//   those flagged 0x10 that some converters drop.
// - Activation codes without a known token print as "@act<code>:<energy>".
std::unique_ptr<RawFileReader> makeThermoRawReader();

// True when the file's first bytes are the RAW header magic (01 A1 and "Finnigan"
// in UTF-16LE); `n` is how many bytes `first` holds.
bool looksLikeThermoRaw(const unsigned char* first, std::size_t n);

}  // namespace quillon
