#pragma once
// What the mzML and mzXML readers share: the spectrum index, scan numbering,
// one cached spectrum parsed at a time, and the RawFileReader operations.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "raw/binary_array.h"
#include "raw/byte_source.h"
#include "raw/reader_base.h"

namespace quillon {

// The highest MS level read (MSn trees go to about ten in practice).
inline constexpr int MaxMsLevel = 100;

// The metadata of one spectrum, filled by the format's parseSpectrum.
struct SpectrumMeta {
  std::string filterLine;
  std::size_t declaredPeaks = 0;  // the spectrum's stated length; 0 when not stated
  bool hasRetentionTime = false;
  double retentionMinutes = 0.0;
  bool profile = false;
  bool hasTotalIonCurrent = false;
  bool hasBasePeak = false;
  ScanHeader header;
  double windowUpper = 0.0;      // scan window upper limit; 0 = none
  double highestObserved = 0.0;  // 0 = none
  double isolationMz = 0.0;      // of the last precursor listed; 0 = none
  std::string nativeId;          // the spectrum's id as the file writes it
  double isolationLower = 0.0;   // offsets of the last precursor's isolation window; 0 = none
  double isolationUpper = 0.0;
};

// Scan numbers: when every spectrum carries a scan number of its own (native id
// "scan=N", mzXML num), scans are 1..largest number (spectra out of number order
// are taken in number order, with a notice) and a number with no
// spectrum is an empty scan: empty filter line, no peaks, zero header and
// trailer values, and the retention time of the nearest earlier spectrum (0
// before the first), so retention times never step back. Otherwise scan s is
// the s-th spectrum. A spectrum without a retention time reads the same way.
//
// creationDate() is NaN when the file holds no parsable run start time; NaN
// converts to no calendar date.
//
// upperMassLimit() is the scan window upper limit of the first spectrum that
// has one, looking at the first 64 spectra only (so that it never costs a pass
// over a large file), else the first spectrum's highest observed m/z (from its
// metadata or its peaks), else 0.
class XmlSpectrumReader : public RawFileReaderBase {
 public:
  int openFile(const std::string& path) override;
  // Opens `source` as openFile opens a file.
  int openSource(std::unique_ptr<raw::ByteSource> source);
  void selectStream(int kind, int number) override;
  int scanCount() override;
  int nextScan(int scan) override;
  double creationDate() override;
  double upperMassLimit() override;
  double retentionTime(int scan) override;
  std::string scanFilter(int scan) override;
  double isolationMz(int scan) override;
  std::string nativeId(int scan) override;
  // The spectrum's metadata parsed once; its peaks decoded once, also where
  // its header leaves out what they give.
  void readRecord(int scan, ScanRecord& out, PeaksWanted peaks, bool details) override;
  double trailerValue(int scan, std::string_view label) override;
  ScanHeader scanHeader(int scan) override;
  void peakList(int scan, PeakArray& out) override;
  // The arrays' text is read here; parsing and decoding it is left to decode.
  bool takePeaks(int scan, std::unique_ptr<EncodedPeaks>& out) override;
  std::size_t declaredPeaks(int scan) override;
  void closeFile() override;
  std::vector<std::string> takeNotices() override;
  // Polled by the passes over the file's tags that opening it may make (the
  // whole file when it has no usable index).
  void setStopFlag(const std::atomic<bool>* stop) override { stop_ = stop; }

  // Bytes each buffer of the reader's scratch keeps between spectra; what a
  // larger spectrum made them grow to is given back once its peaks are out.
  static constexpr std::size_t ScratchKept = std::size_t{1} << 20;
  // What the scratch (text, base64, inflated and array buffers) holds now.
  std::size_t scratchCapacity() const;
  InstrumentInfo instrumentInfo() override { return instrument_; }

 protected:
  InstrumentInfo instrument_;  // filled by indexSpectra from the file's header
  struct SpectrumLocation {
    std::uint64_t offset = 0;
    std::int64_t number = 0;  // scan number read from the file; 0 or less = none
  };
  // Where a format keeps its index and what its entries name.
  struct IndexLayout {
    std::string_view offsetTag;    // element at the file's end giving the index's offset
    std::string_view indexTag;     // the element found at that offset
    std::string_view section;      // name of the index of the spectra
    std::string_view entryId;      // attribute of an <offset> entry naming its spectrum
    std::string_view documentEnd;  // where the index ends at the latest
    std::string_view element;      // start of a spectrum element
    std::string_view elementId;    // attribute of a spectrum element its entry names
    std::string_view listEnd;      // end of the list of spectra
    std::string_view position;     // attribute of a spectrum element counting 0, 1, 2, ... ("" none)
  };
  // What a file says of its own spectra, against what it holds.
  struct ListFacts {
    long long declared = -1;   // the list's declared count; -1 = none
    long long indexed = -1;    // entries of the file's own index; -1 = no index
    bool indexUsed = false;    // the index was consistent and gave the offsets
    bool indexBroken = false;  // its offsets do not open spectra in file order
  };

  bool scanIsProfile(int scan) override;
  const raw::ByteSource* openBytes() const override { return source_.get(); }

  // Format hooks, called with the file open.
  // Fills the spectrum start offsets in file order: from the file's own index
  // when it is present and consistent, else from one pass over the file.
  virtual void indexSpectra(std::vector<SpectrumLocation>& out) = 0;
  // The run's start time as an OLE date; NaN when absent or unparsable.
  virtual double readCreationDate() = 0;
  // End (one past) of the spectrum element starting at text[0], or npos when
  // `text` holds no end yet. Sets `closing` to text the element needs appended
  // to stand alone (mzXML scans nest).
  virtual std::size_t elementEnd(std::string_view text, std::string& closing) const = 0;
  // Like elementEnd, for the part that holds the metadata: everything before
  // the element that holds the peak arrays (it starts with arraysTag()), so
  // that metadata reads never touch the arrays.
  virtual std::size_t metadataEnd(std::string_view text, std::string& closing) const = 0;
  virtual std::string_view arraysTag() const = 0;
  // End (one past) of the arrays element starting at text[0]
  // (binaryDataArrayList, peaks), or npos when `text` holds no end yet; `at`
  // is where text[0] lies in the file.
  virtual std::size_t arraysEnd(std::string_view text, std::uint64_t at) const = 0;
  virtual void parseSpectrum(pugi::xml_node element, SpectrumMeta& meta) = 0;
  virtual double spectrumTrailer(pugi::xml_node element, std::string_view label) = 0;
  // What a spectrum's decoding works in: one per thread that decodes.
  struct DecodeScratch {
    raw::ArrayDecoder decoder;
    std::vector<double> values;  // one array of the spectrum being decoded
    bool uncounted = false;      // the declared count was 0 over peaks held
    // The arrays' text as the file holds it, when they are zlib arrays of
    // 64-bit m/z and 32-bit intensity that the decoder took exactly as written.
    std::string_view zlibMz64, zlibIntensity32;
    // Where the spectrum being decoded lies in the file, for its errors: its
    // start, and the arrays element's text as parsed, from byte arraysOffset.
    std::uint64_t spectrumOffset = 0;
    std::string_view arraysText;
    std::uint64_t arraysOffset = 0;
    // Where a fault of the arrays lies in the file: at `text` (a pointer into
    // the parsed arrays text), else at `element` (its '<'), else at the
    // spectrum's start.
    std::uint64_t fileOffset(const char* text, pugi::xml_node element = {}) const {
      if (const auto at = inArrays(text)) return *at;
      if (const auto at = inArrays(element.name())) return *at - 1;
      return spectrumOffset;
    }
    // The byte of the file that `p` was read from, when it points into the arrays text.
    std::optional<std::uint64_t> inArrays(const char* p) const {
      const std::less_equal<const char*> atOrBefore;
      if (p == nullptr || !atOrBefore(arraysText.data(), p) || atOrBefore(arraysText.data() + arraysText.size(), p))
        return std::nullopt;
      return arraysOffset + static_cast<std::uint64_t>(p - arraysText.data());
    }
    void clearFindings() {
      uncounted = false;
      zlibMz64 = zlibIntensity32 = {};
    }
    // Gives back what a large spectrum made the buffers grow to beyond `kept` bytes.
    void trim(std::size_t kept) {
      decoder.trim(kept);
      if (values.capacity() * sizeof(double) > kept) std::vector<double>().swap(values);
    }
  };
  // The spectrum element's attribute that declares its length.
  virtual const char* countAttribute() const = 0;
  // Peaks from the arrays element (empty node: the spectrum has none) of scan
  // `scan`, whose element declares `declared` (nothing: no such attribute).
  // Touches nothing of the reader's but the file's path: several threads decode at once.
  virtual void decodeSpectrum(std::optional<std::string_view> declared, pugi::xml_node arrays,
                              DecodeScratch& scratch, int scan, PeakArray& out) const = 0;

  // Throws ReaderError naming the file, the scan being read and the byte at
  // `offset`; without one, while a spectrum's metadata is parsed, its start.
  [[noreturn]] void fail(ReaderError::Code code, std::string_view cause,
                         std::optional<std::uint64_t> offset = {}) const;
  // The same, naming scan `scan`.
  [[noreturn]] void failAt(ReaderError::Code code, int scan, std::string_view cause,
                           std::optional<std::uint64_t> offset = {}) const;
  const raw::ByteSource& source() const { return *source_; }
  // What the passes of indexSpectra hand scanTags and collectTags to poll.
  const std::atomic<bool>* stopFlag() const { return stop_; }
  // Decodes `base64` into exactly `count` values or fails with the cause and
  // where the text lies.
  void decodeArray(std::string_view base64, const raw::ArrayEncoding& encoding, std::size_t count,
                   DecodeScratch& scratch, int scan) const;
  // A scan whose declared count of 0 was not taken at its word (mzXML), for
  // takeNotices; called from any thread that decodes.
  virtual void noteUncounted(int /*scan*/) {}
  // True when the bytes at `offset` open the element `tag` (e.g. "<spectrum").
  bool startsElement(std::uint64_t offset, std::string_view tag) const;
  // The raw value of attribute `name` of the start tag at `offset` (empty when
  // absent), or nothing when no element `tag` starts there.
  std::optional<std::string_view> startTagAttribute(std::uint64_t offset, std::string_view tag,
                                                    std::string_view name) const;
  // True when no element `tag` (e.g. "<spectrum") starts after the one at
  // `last` before `listEnd` (e.g. "</spectrumList") closes the list: an index
  // whose last entry is `last` then covers every spectrum.
  bool noElementAfter(std::uint64_t last, std::string_view tag, std::string_view listEnd) const;
  // True when no element `tag` starts in [from, until).
  bool noElementBefore(std::uint64_t from, std::uint64_t until, std::string_view tag) const;
  // The offsets of the file's own index, used when they agree with the file:
  // every entry opens the spectrum it names (an index naming other ids would
  // renumber the spectra), in file order after `first`, as many as declared,
  // no spectrum comes before the first one or after the last one, and the
  // spectra's positions count on by one from entry to entry (an entry left
  // out would lose its spectrum). Otherwise `out` stays empty and `facts` say why.
  void readOwnIndex(const IndexLayout& layout, std::uint64_t first, std::vector<SpectrumLocation>& out,
                    ListFacts& facts);
  // The scan number an index entry's id gives; 0 when none.
  virtual std::int64_t scanNumberOfEntry(std::string_view id) const = 0;
  // Declared counts and indexes are hints: when either disagrees with the
  // `found` spectra, one notice says so and that the found ones are converted.
  void noteListFacts(const ListFacts& facts, std::size_t found);
  // The metadata part of spectrum `index` parsed into `document`, apart from
  // the cached spectrum; for looking up a parent spectrum while parsing.
  pugi::xml_node loadApart(std::int64_t index, pugi::xml_document& document, std::vector<char>& buffer);
  // Index of the spectrum carrying scan number `number`, or -1 (scans
  // numbered by position: the spectrum at that position).
  std::int64_t indexOfNumber(std::int64_t number) const;
  // Index of the spectrum being parsed.
  std::int64_t parsingIndex() const { return parsing_; }
  std::uint64_t offsetOf(std::int64_t index) const { return offsets_[static_cast<std::size_t>(index)]; }
  bool numberedByScan() const { return !numbers_.empty(); }
  const std::string& path() const { return path_; }
  // The scan an operation is reading (its errors name it).
  int currentScan() const { return currentScan_; }

 private:
  void checkOpen() const;
  // Index of the spectrum holding `scan`, or of the last one before it (-1:
  // none); `exact` tells which.
  std::int64_t locate(int scan, bool& exact);
  // The metadata of spectrum `index`, parsed from its part before the arrays.
  const SpectrumMeta& load(std::int64_t index);
  // The arrays element of spectrum `index` (after its metadata), parsed on its own.
  pugi::xml_node loadPeaks(std::int64_t index);
  // Reads from `offset` into `buffer` until findEnd(text, closing) gives an
  // end, appends `closing` and a NUL; returns the size.
  template <typename FindEnd>
  std::size_t readPart(std::uint64_t offset, std::size_t length, std::vector<char>& buffer,
                       FindEnd&& findEnd);
  std::size_t lengthHint(std::int64_t index, std::uint64_t from) const;
  pugi::xml_node parseFragment(pugi::xml_document& document, std::vector<char>& buffer, std::size_t size,
                               std::uint64_t offset, int scan) const;
  void decodeCached(std::int64_t index, PeakArray& out);
  // decodeCached as peakList makes it: the scratch given back after, memory
  // running out refused by name. The peaks are yet to be finished.
  void decodeListed(std::int64_t index, PeakArray& out);
  // takePeaks on the cached spectrum `index`, which declares its peaks.
  void takeCached(std::int64_t index, int scan, std::unique_ptr<EncodedPeaks>& out);
  // The declared length of the cached spectrum, as its element writes it.
  std::optional<std::string_view> declaredCount() const;
  // What every decoding ends with: non-finite peaks dropped and counted, the
  // peaks put in m/z order. False when that changed them.
  bool finishPeaks(PeakArray& peaks);
  friend class XmlEncodedPeaks;
  void trimScratch();
  int scanOfIndex(std::int64_t index) const;
  void assignNumbers(const std::vector<SpectrumLocation>& found);
  void computeHeader(std::int64_t index, ScanHeader& header);

  std::unique_ptr<raw::ByteSource> source_;
  std::string path_;  // of the source, kept for errors after it is closed
  const std::atomic<bool>* stop_ = nullptr;
  DecodeScratch scratch_;  // of peakList, on the reading thread
  std::vector<std::uint64_t> offsets_;
  std::vector<std::int64_t> numbers_;  // empty when scans are numbered by position
  // The offset after each spectrum's in the file (0: none), when the spectra are
  // held in number order but lie in another: length hints come from it.
  std::vector<std::uint64_t> nextOffsets_;
  int scanCount_ = 0;
  std::atomic<std::size_t> nonFinite_{0};  // peaks dropped since the last notice
  double creationDate_ = 0.0;
  bool upperMassKnown_ = false;
  double upperMass_ = 0.0;
  int currentScan_ = 0;
  std::int64_t cached_ = -1;   // spectrum whose metadata is parsed
  std::int64_t parsing_ = -1;  // spectrum whose metadata is being parsed
  std::vector<char> metaBuffer_;
  pugi::xml_document metaDocument_;
  pugi::xml_node metaElement_;
  std::size_t arraysAt_ = 0;       // where its arrays element starts; npos = none
  std::int64_t peaksCached_ = -1;  // spectrum whose arrays element is parsed
  std::uint64_t peaksOffset_ = 0;  // where that element lies in the file, and its size in buffer_
  std::size_t peaksSize_ = 0;
  std::vector<char> buffer_;
  mutable std::vector<char> tagBuffer_;
  pugi::xml_document document_;
  pugi::xml_node arrays_;
  SpectrumMeta meta_;
  PeakArray peaks_;
};

}  // namespace quillon
