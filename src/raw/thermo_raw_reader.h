#pragma once
// The native reader of Thermo RAW (Finnigan) files, versions 57 to 66.
#include <cstddef>
#include <memory>

#include "raw/byte_source.h"
#include "raw/raw_file_reader.h"

namespace quillon {

// A reader for Thermo RAW files; openFile refuses anything else.
// - Versions 57, 62, 63, 64 and 66 are read; other versions are refused by name,
//   as is any structure the reader cannot verify.
// - The file's checksum and the positions of its streams are verified at open.
// - Peak lists: profile scans give their profile points (FT profiles with the zero
//   padding the vendor library writes), centroid scans every stored peak, also
//   those flagged 0x10 that some converters drop; triple-quadrupole packets (16,
//   24) their stored points.
// - Event codes without a verified token compose a stand-in word ("@act<code>:",
//   "analyzer<code>", ...) and one notice per code and file.
std::unique_ptr<RawFileReader> makeThermoRawReader();

// A Thermo RAW reader open on `source` (a file or bytes in memory).
std::unique_ptr<RawFileReader> openThermoRawSource(std::unique_ptr<raw::ByteSource> source);

// True when the file's first bytes are the RAW header magic (01 A1 and "Finnigan"
// in UTF-16LE); `n` is how many bytes `first` holds.
bool looksLikeThermoRaw(const unsigned char* first, std::size_t n);

}  // namespace quillon
