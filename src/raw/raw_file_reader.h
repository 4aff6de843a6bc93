#pragma once
// The engine's only access to acquisition files.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quillon {

struct PeakPoint {
  double mz = 0.0;
  double intensity = 0.0;
};
// A scan's peak list, m/z ascending.
using PeakArray = std::vector<PeakPoint>;

// The instrument as the file names it; empty where the file does not say.
struct InstrumentInfo {
  std::string model;            // "Orbitrap Exploris 480"
  std::string name;             // the name the instrument was given ("MA10516"), when not the model
  std::string serialNumber;
  std::string softwareVersion;  // of the acquisition software
  std::string timeZone;         // of the creation date: "Z", "+02:00"; "" when the file records none
};

struct ScanHeader {
  double totalIonCurrent = 0.0;
  double basePeakMz = 0.0;
  double basePeakIntensity = 0.0;
};

// One stage of a tandem scan as the file gives it.
struct PrecursorDetails {
  double isolationMz = 0.0;  // the isolation target at the file's precision
  double lowerOffset = 0.0;  // of the isolation window; 0 with upperOffset: not known
  double upperOffset = 0.0;
  std::int32_t charge = 0;       // 0: not known
  double monoisotopicMz = 0.0;   // the instrument's, inside the window; 0: none
  std::string activation;        // lower case as filter lines write it: cid, hcd, etd, ...
  std::string supplemental;      // a second activation of the same stage (etd with hcd: EThcD)
  double energy = 0.0;
  bool hasEnergy = false;
  double supplementalEnergy = 0.0;
  int parentScan = 0;  // the scan whose ion was isolated; 0: not known
};

// What an mzML spectrum says of a scan beside its peaks; zero or empty where the
// file does not tell.
struct ScanDetails {
  std::string nativeId;
  int msLevel = 0;
  char polarity = 0;  // '+', '-' or 0
  bool profile = false;
  bool zoom = false;
  bool srm = false;
  std::string filterLine;
  double retentionMinutes = 0.0;
  double injectionTime = 0.0;  // ms; 0: none
  ScanHeader header;
  double windowLow = 0.0, windowHigh = 0.0;  // both 0: none
  std::vector<PrecursorDetails> precursors;  // first stage to last
  bool hasCompensationVoltage = false;
  double compensationVoltage = 0.0;
};

// Every failing reader operation throws this. The message names the file and,
// where it applies, the scan number, the byte at which the fault lies and the cause.
class ReaderError : public std::runtime_error {
 public:
  enum Code : int {
    NotOpen = 1,      // operation on a reader with no open file
    OpenFailed = 2,   // missing or unreadable file
    BadFormat = 3,    // not a supported acquisition file
    BadScan = 4,      // scan number out of range
    BadData = 5,      // malformed or truncated content
    Unsupported = 6,  // a layout, version or encoding the reader does not handle
  };
  ReaderError(Code code, const std::string& message, int scan = 0, std::optional<std::uint64_t> offset = {})
      : std::runtime_error(message), code_(code), scan_(scan), offset_(offset) {}
  Code code() const { return code_; }
  // The scan being read; 0 when the fault lies outside any scan.
  int scan() const { return scan_; }
  // The byte of the file at which the fault lies (of its unpacked bytes, for a
  // gzip-compressed file), where the reader knows it.
  std::optional<std::uint64_t> offset() const { return offset_; }

 private:
  Code code_;
  int scan_;
  std::optional<std::uint64_t> offset_;
};

// A scan's peaks as the file encodes them, taken by the thread that reads the
// file and decoded on any other: for mzML, decoding is most of the reading.
class EncodedPeaks {
 public:
  virtual ~EncodedPeaks() = default;
  // The peaks, as peakList would have given them; throws ReaderError as it
  // would. Once per takePeaks, and not after release(). Objects of one reader
  // decode on different threads at once, beside the reader's own calls, while
  // the reader stays open.
  virtual void decode(PeakArray& out) = 0;
  // The peaks the file declares: what decode gives when it succeeds.
  virtual std::size_t peaks() const = 0;
  // The text and arrays of the form the file gave them in, when the file
  // holds plain zlib arrays of 64-bit m/z and 32-bit intensity and decode
  // gave them back unchanged (no peak dropped or moved): an mzML writer with
  // the same encoding copies them instead of encoding them again. Empty otherwise.
  virtual std::string_view zlibMz64() const { return {}; }
  virtual std::string_view zlibIntensity32() const { return {}; }
  // Gives back the storage of the text, once decoded (and copied, where it is).
  virtual void release() = 0;
};

// How readRecord gives a scan's peaks.
enum class RecordPeaks {
  None,                 // none: `peaks` left empty
  Decoded,              // in `peaks`, as peakList gives them
  UndecodedIfPossible,  // in `encoded` as takePeaks gives them where the reader can defer their decoding, else in `peaks`
};

struct ScanRecord;

// How readRecord gives a scan's peaks: always the same, or as `choose(record)`
// says once the rest of the record is read (a conversion wants them by the
// scan's kind). The choice sees every field but the peaks as readRecord gives
// them back, is called once, before the peaks are read, and must outlive the
// readRecord call it is passed to.
class PeaksWanted {
 public:
  PeaksWanted(RecordPeaks peaks) : peaks_(peaks) {}  // implicit: a fixed choice reads as the enum
  template <typename Choose>
    requires(!std::is_same_v<std::remove_cvref_t<Choose>, PeaksWanted> &&
             std::is_invocable_r_v<RecordPeaks, Choose&, const ScanRecord&>)
  PeaksWanted(Choose&& choose)
      : choose_(const_cast<void*>(static_cast<const void*>(std::addressof(choose)))),
        call_([](void* f, const ScanRecord& r) -> RecordPeaks {
          return (*static_cast<std::remove_reference_t<Choose>*>(f))(r);
        }) {}
  RecordPeaks operator()(const ScanRecord& record) const { return call_ ? call_(choose_, record) : peaks_; }

 private:
  RecordPeaks peaks_ = RecordPeaks::None;
  void* choose_ = nullptr;
  RecordPeaks (*call_)(void*, const ScanRecord&) = nullptr;
};

// A scan as readRecord reads it: each field as the per-scan operation named
// beside it gives it.
struct ScanRecord {
  // scanDetails. Without the details asked for, only nativeId, filterLine,
  // injectionTime and header are filled; the rest is as ScanDetails() has it.
  ScanDetails details;
  double retentionTime = 0.0;   // retentionTime: where details.retentionMinutes is 0 for a spectrum that
                                // gives none, this is the nearest earlier one's
  double isolationMz = 0.0;     // isolationMz
  double monoisotopicMz = 0.0;  // trailerValue "Monoisotopic M/Z:"
  double chargeState = 0.0;     // trailerValue "Charge State:"
  double conversionA = 0.0;     // trailerValue "Conversion Parameter A:"
  double conversionB = 0.0;     // trailerValue "Conversion Parameter B:"
  std::size_t declaredPeaks = 0;  // declaredPeaks
  PeakArray peaks;                // as asked, unless `undecoded`; else empty
  // The peaks undecoded when `undecoded`: made by the reader when empty, reused
  // after; readRecord touches it only when asked for undecoded peaks.
  std::unique_ptr<EncodedPeaks> encoded;
  bool undecoded = false;
};

// The format of the open file.
enum class FileFormat { Unknown, ThermoRaw, Mzml, Mzxml };

class RawFileReader {
 public:
  virtual ~RawFileReader() = default;

  // 0 when open. Throws ReaderError for a missing, unreadable or malformed file.
  virtual int openFile(const std::string& path) = 0;
  virtual void selectStream(int kind, int number) = 0;
  // Scans are numbered 1..scanCount().
  virtual int scanCount() = 0;
  // OLE automation date (days since 1899-12-30); a value that converts to no
  // calendar date when the file has none.
  virtual double creationDate() = 0;
  virtual double upperMassLimit() = 0;
  // The first scan after `scan` that may hold a spectrum; the scans between
  // are empty (no filter line, no peaks, the earlier scan's time), so walks
  // over the scans skip them at no cost however wide the gap.
  virtual int nextScan(int scan) { return scan + 1; }
  // Minutes.
  virtual double retentionTime(int scan) = 0;
  virtual std::string scanFilter(int scan) = 0;
  // The m/z the instrument isolated for the scan's last stage, at the precision
  // the file stores it (filter lines round it); 0 when the file gives none, or
  // gives a value that is not a finite number above 0.
  virtual double isolationMz(int /*scan*/) { return 0.0; }
  // The trailer value named `label` as a number; 0 when the scan has none.
  virtual double trailerValue(int scan, std::string_view label) = 0;
  virtual ScanHeader scanHeader(int scan) = 0;
  // Replaces `out` with the scan's peaks (no filter, no cutoff, no centroiding).
  virtual void peakList(int scan, PeakArray& out) = 0;
  // Takes the scan's peaks, undecoded, into `out` (made here when empty, reused
  // after) when this reader can defer their decoding, else returns false and
  // peakList is the way. Same errors as peakList, bar those of the decoding.
  virtual bool takePeaks(int /*scan*/, std::unique_ptr<EncodedPeaks>& /*out*/) { return false; }
  // The peaks the file declares for the scan before they are decoded, so that
  // a reader ahead can make room for a large one first; 0 when not known.
  virtual std::size_t declaredPeaks(int /*scan*/) { return 0; }
  // Average over scans first..last whose filter line contains `filterText`, then
  // points below `cutoffValue` dropped (absolute intensity cutoff).
  virtual void averagedPeakList(int first, int last, std::string_view filterText, double cutoffValue,
                                PeakArray& out) = 0;
  virtual void closeFile() = 0;
  // What the reader met in the open file that does not stop its conversion
  // (declared counts that disagree with the content, codes read without a
  // verified form): one line each, naming the file. Returns the notices
  // gathered since the last call and forgets them.
  virtual std::vector<std::string> takeNotices() { return {}; }
  // A flag that, once set, ends long work inside openFile (unpacking a
  // compressed input, searching an XML file without an index for its spectra)
  // with a ReaderError; readers without such work ignore it.
  virtual void setStopFlag(const std::atomic<bool>* stop) { (void)stop; }
  // The open file's instrument, for reports; formats that do not carry it give nothing.
  virtual InstrumentInfo instrumentInfo() { return {}; }
  // The file's own id of the scan ("controllerType=0 controllerNumber=1 scan=7"
  // for RAW files, the spectrum id of mzML); empty for a scan the file does not hold.
  // Here "scan=N".
  virtual std::string nativeId(int scan);
  // The scan as an mzML spectrum describes it: readRecord's details. Reader
  // errors propagate.
  virtual void scanDetails(int scan, ScanDetails& out);
  // The scan's record, its details only with `details` (reading the filter
  // line's words costs), its peaks as `peaks` asks. Throws what the operations
  // it stands for would, in the order the conversion calls them: the retention
  // time's, the filter line's, the trailer's, the header's, the peaks'. Here
  // made of those operations, the details read from the filter line, the exact
  // isolation m/z and the trailer values, which every reader gives; format
  // readers read the record in one parse of the scan and add what they know.
  virtual void readRecord(int scan, ScanRecord& out, PeaksWanted peaks, bool details);
  virtual FileFormat fileFormat() { return FileFormat::Unknown; }
  // Before openFile: the file opened is hashed (SHA-1) as it is read, where
  // the reader reads the file itself, so that its checksum costs no second
  // reading. hashesInput tells, once open, whether it is.
  virtual void hashInput(bool on) { (void)on; }
  virtual bool hashesInput() { return false; }
  // Every byte of the open file hashed already (a format read whole as it
  // opens): inputSha1 then reads nothing.
  virtual bool inputHashed() { return false; }
  // The open file's SHA-1 (40 lower-case hex digits), what was not read yet
  // read now; "" when it is not hashed, or once `cancel` is set.
  virtual std::string inputSha1(const std::atomic<bool>* cancel) {
    (void)cancel;
    return {};
  }

 protected:
  // The record's values read by the operations they stand for, in the order
  // a conversion calls them: the trailer's monoisotopic m/z and charge, the
  // exact isolation m/z, the id, the injection time, the conversion parameters.
  void readScanValues(int scan, ScanRecord& out);
};

// A reader that picks the right format reader by each file's content at openFile.
std::unique_ptr<RawFileReader> makeRawFileReader();

// A reader open on `bytes` held in memory (mzML, mzXML, Thermo RAW), as openFile would
// open a file of that content; errors name the bytes `name`.
std::unique_ptr<RawFileReader> openRawBytes(const std::string& name, std::string bytes);

}  // namespace quillon
