#pragma once
// The text and binary spectrum forms, written into an open OutputFile.
#include <cstdint>
#include <vector>

#include "spectra/output_file.h"
#include "spectra/spectrum.h"

namespace quillon {

// Text: "H\t" plus the slot text for every used header slot.
void writeTextHeader(OutputFile& out, const RunHeader& header);
// Text: the S, I and Z lines and the peak lines of one record.
void writeTextBlock(OutputFile& out, const Spectrum& s, int mzDecimals, int intensityDecimals);

// Binary: file-type code, format version 2 and the 2048-byte header block.
void writeBinaryPrefix(OutputFile& out, std::int32_t fileTypeCode, const RunHeader& header);
// Binary: record head, charge states and peaks, plain or as two zlib blocks. The
// compressed encoding gathers the m/z values and intensities into the two arrays,
// which are reused from record to record.
void writeBinaryRecord(OutputFile& out, const Spectrum& s, bool compressed, std::vector<double>& mzArray,
                       std::vector<float>& intensityArray);

}  // namespace quillon
