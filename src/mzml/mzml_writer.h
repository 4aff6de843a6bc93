#pragma once
// Indexed mzML 1.1.0 of every scan an acquisition file holds: the file level
// (source file and its SHA-1, instrument, software, data processing), one
// spectrum per scan with its details and peak arrays, then the spectrum index
// and the SHA-1 of the document. Written front to back through one handle.
// The spectra's text can be made on other threads (MzmlSpectrumEncoder) and
// handed over in list order.
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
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
  // When valid, the SHA-1 instead, still being computed: the document holds its
  // place and is hashed once it is known (reading back what was written by then).
  std::shared_future<std::string> pendingSourceSha1;
  FileFormat format = FileFormat::Unknown;
  InstrumentInfo instrument;
  double creationDate = 0.0;  // OLE automation date; not a date: no start time
  long spectrumCount = 0;     // the spectra add() will be given
  std::string firstNativeId;  // its form names the ids' format
  std::string softwareVersion;
};

class ArrayEncoder;  // mzml/mzml_arrays.h

// The ids of the spectra and of their parents, in list order.
class MzmlSpectrumOrder {
 public:
  // The next spectrum's index; sets its id and the id of the latest spectrum of
  // the level before ("" when none). Once per spectrum, in order.
  long next(const ScanDetails& scan, std::string& id, std::string& parentId);

 private:
  long index_ = 0;
  std::vector<std::string> lastOfLevel_;
};

// A spectrum's text as the document holds it; one per thread.
class MzmlSpectrumEncoder {
 public:
  explicit MzmlSpectrumEncoder(const MzmlOptions& options);
  ~MzmlSpectrumEncoder();
  MzmlSpectrumEncoder(const MzmlSpectrumEncoder&) = delete;
  MzmlSpectrumEncoder& operator=(const MzmlSpectrumEncoder&) = delete;

  // Replaces `text` with the spectrum `index`, `id` and `parentId` as
  // MzmlSpectrumOrder gave them; `peaks` m/z ascending, decoded from `asRead`
  // when given (arrays already in the form written are copied from it).
  void encode(const ScanDetails& scan, const PeakArray& peaks, long index, std::string_view id,
              std::string_view parentId, std::string& text, const EncodedPeaks* asRead = nullptr);
  // Gives back the storage its buffers grew to (after a large spectrum).
  void release();

 private:
  MzmlOptions options_;
  std::unique_ptr<ArrayEncoder> arrays_;
};

class MzmlWriter {
 public:
  MzmlWriter(const OutputTarget& target, const MzmlOptions& options);
  ~MzmlWriter();
  MzmlWriter(const MzmlWriter&) = delete;
  MzmlWriter& operator=(const MzmlWriter&) = delete;

  // Writes everything before the first spectrum. Throws OutputError.
  void begin(const MzmlRun& run);
  // One spectrum's text, from an encoder with this writer's options, the next
  // in the order `id` came from.
  void add(std::string_view id, std::string_view text);
  // Closes the spectrum list and writes the index and the checksum; throws
  // std::logic_error when the spectra added are not the count begin announced.
  void finish();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The SHA-1 of the file's bytes as 40 lower-case hex digits; throws OutputError
// naming the file when it cannot be read. Returns "" early once `cancel` is set.
std::string sha1OfFile(const std::string& path, const std::atomic<bool>* cancel = nullptr);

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
