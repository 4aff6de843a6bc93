#pragma once
// Writer of every spectrum file form (text, binary, compressed) and file-type detection.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "spectra/message_sink.h"
#include "spectra/output_file.h"
#include "spectra/spectrum.h"

struct libdeflate_compressor;

namespace quillon {

enum class FileFormat : std::int32_t {
  BMS1 = 0,
  BMS2 = 1,
  CMS1 = 2,
  CMS2 = 3,
  MS1 = 4,
  MS2 = 5,
  MSMAT = 6,
  MZXML = 7,
  MZDATA = 8,
  SQLITE3 = 9,
  PSM = 10,
  ZS = 11,
  UZS = 12,
  UNKNOWN = 13,
};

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
};

// How one file is written, decided once by its owner and handed to every write:
// records as text or binary, peaks plain or compressed, and the first word that
// opens a binary file.
struct SpectrumForm {
  bool text = true;
  bool compressed = false;
  std::int32_t firstWord = 0;
};

// Text files: H lines, then per record its S, I and Z lines and peak lines, each
// line ending in a bare line feed. Binary files: the file-type code, the version 2,
// the 2048-byte header block, then packed records (plain or zlib-compressed peaks).
// Each operation opens its file, writes it through one reused 1 MiB buffer and
// closes it before returning.
class SpectrumFileWriter {
 public:
  // Format problems are reported to `messages` (the specified texts, one each).
  explicit SpectrumFileWriter(MessageSink& messages = standardOutputSink()) : messages_(&messages) {}

  void setMzPrecision(std::int32_t p) { mzPrecision_ = p; }
  void setIntensityPrecision(std::int32_t q) { intensityPrecision_ = q; }
  // Decimals of the precursor m/z on S lines and of the (M+H)+ on Z lines of text files.
  void setPrecursorDecimals(std::int32_t d) { precursorDecimals_ = d; }
  void setCompression(bool on) { compressPeaks_ = on; }
  bool compressPeaks() const { return compressPeaks_; }
  std::int32_t fileTypeCode() const { return fileTypeCode_; }

  // All writing operations throw OutputError on an I/O failure; an empty name
  // returns at once.

  // Creates (or truncates) the file with the collection's header and records.
  void create(const OutputTarget& target, const SpectrumForm& form, const SpectrumCollection& c);
  // Appends the collection's records, no header; a missing file opened by name
  // is created, a held one that was removed is an error.
  void append(const OutputTarget& target, const SpectrumForm& form, const SpectrumCollection& c);

  // Adds to `bytes` what append would write for `records`. Records are
  // independent of each other, so parts of a collection may be encoded on
  // several threads, each with its own scratch, and written in order.
  void encodeRecords(const SpectrumForm& form, std::span<const Spectrum> records, std::vector<char>& bytes,
                     PeakScratch& scratch) const;

  // The dispatching operations. They keep the writer's own compression flag and
  // file-type code, which writeFile sets and the other three read; appendFile
  // takes the form from the file itself.
  void writeFile(const std::string& name, FileFormat format, const SpectrumCollection& c);
  void appendFile(const std::string& name, const SpectrumCollection& c);
  void writeHeaderAndSpectra(const std::string& name, bool isText, const SpectrumCollection& c);
  void appendSpectra(const std::string& name, bool isText, const SpectrumCollection& c);
  // writeFile sets the first word of BMS1/CMS1/BMS2/CMS2 files (1 to 4). ZS, UZS
  // and SRM binary files are created with writeHeaderAndSpectra directly, so the
  // caller sets their word first, telling their peak encoding truly: ZS and UZS
  // 1 (plain) or 2 (compressed), SRM 3 or 4.
  void setFileTypeCode(std::int32_t code) { fileTypeCode_ = code; }

 private:
  void writeRecords(OutputFile& out, const SpectrumForm& form, std::span<const Spectrum> records,
                    PeakScratch& scratch) const;

  MessageSink* messages_;
  std::int32_t mzPrecision_ = 4;
  std::int32_t intensityPrecision_ = 1;
  std::int32_t precursorDecimals_ = 2;
  std::int32_t fileTypeCode_ = 0;
  bool compressPeaks_ = false;
  // Reused from file to file so that writing allocates nothing per record.
  std::vector<char> buffer_;
  PeakScratch peakScratch_;
};

// Text kinds by name suffix (case-sensitive: ".ms1" or ".MS1", not ".Ms1"), the
// binary kinds by their first word, whatever their name.
// A file that cannot be opened says so to `messages`.
FileFormat detectFileFormat(const std::string& name, MessageSink& messages = standardOutputSink());

// Fills the five run header lines into each collection. `options` names the
// run's spectrum outputs ("MS1/MS2").
void buildRunHeader(double creationDate, std::string_view options, std::span<SpectrumCollection> collections);

}  // namespace quillon
