#pragma once
// The text and binary spectrum forms, written into an open OutputFile.
#include <cstdint>
#include <vector>

#include "spectra/output_file.h"
#include "spectra/spectrum.h"
#include "spectra/spectrum_file_writer.h"

namespace quillon {

// Text: "H\t" plus the slot text for every used header slot.
void writeTextHeader(OutputFile& out, const RunHeader& header);
// Binary: file-type code, format version 2 and the 2048-byte header block.
void writeBinaryPrefix(OutputFile& out, std::int32_t fileTypeCode, const RunHeader& header);

// Text: the S, I and Z lines of one record, the precursor m/z and the (M+H)+
// masses at `precursorDecimals`.
void writeTextSpectrumHeader(OutputFile& out, const Spectrum& s, int precursorDecimals);
// Binary: the 68-byte record head and the 12-byte charge-state entries.
void writeBinarySpectrumHeader(OutputFile& out, const Spectrum& s);
inline void writeSpectrumHeader(OutputFile& out, bool isText, const Spectrum& s, int precursorDecimals) {
  isText ? writeTextSpectrumHeader(out, s, precursorDecimals) : writeBinarySpectrumHeader(out, s);
}
// Text: one line per peak, m/z at mzDecimals, the intensity by the peak-line rule.
void writeTextPeaks(OutputFile& out, const Spectrum& s, int mzDecimals, int intensityDecimals);
// MGF: one entry per record.
void writeMgfRecord(OutputFile& out, const SpectrumForm& form, const Spectrum& s);
// Binary: 12 bytes per peak.
void writeBinaryPeaks(OutputFile& out, const Spectrum& s);
// Compressed: two zlib blocks; the m/z values and intensities are gathered into
// the scratch arrays, and the compressor is made on first use; all are reused from
// record to record.
void writeCompressedPeaks(OutputFile& out, const Spectrum& s, PeakScratch& scratch);

}  // namespace quillon
