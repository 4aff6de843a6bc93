#pragma once
// Writer of every spectrum file form: text, binary and compressed.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "spectra/output_file.h"
#include "spectra/spectrum.h"

struct libdeflate_compressor;

namespace quillon {

// An open, write, flush or close that failed. The message names the file and the cause.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DeflaterFree {
  void operator()(libdeflate_compressor* c) const;
};
using Deflater = std::unique_ptr<libdeflate_compressor, DeflaterFree>;

// What compressed records reuse from record to record: the gathered peak arrays
// and the compressor. One thread at a time.
struct PeakScratch {
  std::vector<double> mz;
  std::vector<float> intensity;
  Deflater deflater;

  // Gives the arrays' room back when it exceeds `peaks`, as after one large spectrum.
  void trim(std::size_t peaks);
};

// How one file is written, decided once by its owner and handed to every write:
// records as text or binary, peaks plain or compressed, the first word that
// opens a binary file, and the decimals of the text form's numbers.
struct SpectrumForm {
  bool text = true;
  bool compressed = false;
  std::int32_t firstWord = 0;
  std::int32_t mzDecimals = 4;         // peak m/z
  std::int32_t intensityDecimals = 1;  // peak intensity, by the peak-line rule
  std::int32_t precursorDecimals = 2;  // precursor m/z on S lines, (M+H)+ on Z lines
  // MGF instead: one BEGIN IONS ... END IONS entry per record, no header; its
  // titles name the input `mgfFile` and begin with its base name `mgfBase`.
  bool mgf = false;
  std::string mgfFile = {};
  std::string mgfBase = {};
};

// MGF: per charge state of a record one entry of TITLE, RTINSECONDS, PEPMASS
// (the isolation m/z as the file stores it), CHARGE, SCANS, then peak lines as
// the text form's.
// Text files: H lines, then per record its S, I and Z lines and peak lines, each
// line ending in a bare line feed. Binary files: the first word, the version 2,
// the 2048-byte header block, then packed records (plain or zlib-compressed peaks).
// Each operation opens its file, writes it through one reused 1 MiB buffer and
// closes it before returning. One thread at a time.
class SpectrumFileWriter {
 public:
  // Both throw OutputError on an I/O failure; an empty name returns at once.

  // Creates (or truncates) the file with the collection's header and records.
  void create(const OutputTarget& target, const SpectrumForm& form, const SpectrumCollection& c);
  // Appends the collection's records, no header; a missing file opened by name
  // is created, a held one that was removed is an error.
  void append(const OutputTarget& target, const SpectrumForm& form, const SpectrumCollection& c);

  // Adds to `bytes` what append would write for `records`. Records are
  // independent of each other, so parts of a collection may be encoded on
  // several threads, each with its own scratch, and written in order.
  static void encodeRecords(const SpectrumForm& form, std::span<const Spectrum> records, std::vector<char>& bytes,
                            PeakScratch& scratch);
  // Writes `records` to `out` as append would.
  static void writeRecords(OutputFile& out, const SpectrumForm& form, std::span<const Spectrum> records,
                           PeakScratch& scratch);

 private:
  // Reused from file to file so that writing allocates nothing per record.
  std::vector<char> buffer_;
  PeakScratch peakScratch_;
};

// Fills the five run header lines into each collection. `options` names the
// run's spectrum outputs ("MS1/MS2").
void buildRunHeader(double creationDate, std::string_view options, std::span<SpectrumCollection> collections);

}  // namespace quillon
