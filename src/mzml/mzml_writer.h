#pragma once
// Indexed mzML 1.1.0 of every scan an acquisition file holds: the file level
// (source file and its SHA-1, instrument, software, data processing), one
// spectrum per scan with its details and peak arrays, then the spectrum index
// and the SHA-1 of the document. Written front to back through one handle.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "raw/raw_file_reader.h"
#include "spectra/output_file.h"

namespace quillon {

struct MzmlOptions {
  bool zlib = true;       // arrays zlib-compressed
  bool numpress = false;  // m/z linear prediction, intensities short logged float
};

// What the file level tells of the run.
struct MzmlRun {
  std::string id;          // the run's id: the input's base name
  std::string sourcePath;  // the input as given
  std::string sourceSha1;  // of the input's bytes, hex; "" leaves it out
  FileFormat format = FileFormat::Unknown;
  InstrumentInfo instrument;
  double creationDate = 0.0;  // OLE automation date; not a date: no start time
  long spectrumCount = 0;     // the spectra add() will be given
  std::string firstNativeId;  // its form names the ids' format
  std::string softwareVersion;
};

class ArrayEncoder;  // mzml/mzml_arrays.h

class MzmlWriter {
 public:
  MzmlWriter(const OutputTarget& target, const MzmlOptions& options);
  ~MzmlWriter();
  MzmlWriter(const MzmlWriter&) = delete;
  MzmlWriter& operator=(const MzmlWriter&) = delete;

  // Writes everything before the first spectrum. Throws OutputError.
  void begin(const MzmlRun& run);
  // One spectrum; `peaks` m/z ascending. `encoded`, when given, holds the
  // peaks' arrays already encoded with this writer's options (on another
  // thread: encoding is most of a spectrum's cost).
  void add(const ScanDetails& scan, const PeakArray& peaks, const ArrayEncoder* encoded = nullptr);
  // Closes the spectrum list and writes the index and the checksum; throws
  // std::logic_error when the spectra added are not the count begin announced.
  void finish();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The SHA-1 of the file's bytes as 40 lower-case hex digits; throws OutputError
// naming the file when it cannot be read.
std::string sha1OfFile(const std::string& path);

// The PSI-MS term of a Thermo instrument model name ("Orbitrap Fusion Lumos"),
// or null when the vocabulary has none for it.
struct CvTerm {
  const char* accession;
  const char* name;
};
const CvTerm* instrumentModelTerm(const std::string& model);
// Whether the readers in use know `term`.
bool widelyKnown(const CvTerm& term);

}  // namespace quillon
