#pragma once
// The dispatching writer that the program's writer grew out of, kept with its
// tests: a FileFormat names what writeFile creates, appendFile works the form
// out from the file itself, and the writer keeps its precisions, compression
// flag and file-type code from call to call. The program builds one
// SpectrumForm per kind instead and never asks a file what it is.
#include <cstdint>
#include <string>

#include "spectra/message_sink.h"
#include "spectra/spectrum_file_writer.h"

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

// Text kinds by name suffix (case-sensitive: ".ms1" or ".MS1", not ".Ms1"), the
// binary kinds by their first word, whatever their name.
// A file that cannot be opened says so to `messages`.
FileFormat detectFileFormat(const std::string& name, MessageSink& messages = standardOutputSink());

class LegacyWriter {
 public:
  // Format problems are reported to `messages` (one line each).
  explicit LegacyWriter(MessageSink& messages = standardOutputSink()) : messages_(&messages) {}

  void setMzPrecision(std::int32_t p) { mzPrecision_ = p; }
  void setIntensityPrecision(std::int32_t q) { intensityPrecision_ = q; }
  // Decimals of the precursor m/z on S lines and of the (M+H)+ on Z lines of text files.
  void setPrecursorDecimals(std::int32_t d) { precursorDecimals_ = d; }
  void setCompression(bool on) { compressPeaks_ = on; }
  bool compressPeaks() const { return compressPeaks_; }
  std::int32_t fileTypeCode() const { return fileTypeCode_; }
  // writeFile sets the first word of BMS1/CMS1/BMS2/CMS2 files (1 to 4); files
  // created with writeHeaderAndSpectra carry the word set here.
  void setFileTypeCode(std::int32_t code) { fileTypeCode_ = code; }

  // All throw OutputError on an I/O failure; an empty name returns at once.
  // writeFile sets the compression flag and file-type code that the last two
  // read; appendFile takes the form from the file and leaves both alone.
  void writeFile(const std::string& name, FileFormat format, const SpectrumCollection& c);
  void appendFile(const std::string& name, const SpectrumCollection& c);
  void writeHeaderAndSpectra(const std::string& name, bool isText, const SpectrumCollection& c);
  void appendSpectra(const std::string& name, bool isText, const SpectrumCollection& c);

 private:
  SpectrumForm form(bool text, bool compressed, std::int32_t firstWord) const;

  MessageSink* messages_;
  std::int32_t mzPrecision_ = 4;
  std::int32_t intensityPrecision_ = 1;
  std::int32_t precursorDecimals_ = 2;
  std::int32_t fileTypeCode_ = 0;
  bool compressPeaks_ = false;
  SpectrumFileWriter writer_;
};

}  // namespace quillon
