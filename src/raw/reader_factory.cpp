// The reader handed to the engine: at each openFile it looks at the file's
// first bytes and delegates every operation to the matching format reader.
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <type_traits>

#include "base/printable.h"
#include "raw/byte_source.h"
#include "raw/gzip_input.h"
#include "raw/mzml_reader.h"
#include "raw/mzxml_reader.h"
#include "raw/raw_file_reader.h"
#include "raw/reader_error_util.h"
#include "raw/thermo_raw_reader.h"
#include "raw/xml_text.h"

namespace quillon {

using namespace quillon::raw;
namespace {

constexpr std::size_t SniffBytes = UnpackedCopy::HeadBytes;

enum class FileKind { Mzml, Mzxml, ThermoRaw, Unknown };

// Thermo RAW files start with 01 A1 and "Finnigan" in UTF-16 little-endian.
bool looksLikeThermoRaw(std::string_view head) {
  // The literal is split after \xA1 because a hex escape would otherwise take the following F as
  // another digit. The comparison uses the size less 1, which drops only the terminator the
  // compiler adds; the zero written last is the high byte of the final "n".
  static constexpr char Signature[] =
      "\x01\xA1"
      "F\0i\0n\0n\0i\0g\0a\0n\0";
  return head.size() >= sizeof Signature - 1 &&
         std::memcmp(head.data(), Signature, sizeof Signature - 1) == 0;
}

FileKind sniff(std::string_view head) {
  if (looksLikeThermoRaw(head)) return FileKind::ThermoRaw;
  std::string_view root = firstElementName(head);
  if (root == "mzML" || root == "indexedmzML") return FileKind::Mzml;
  if (root == "mzXML") return FileKind::Mzxml;
  return FileKind::Unknown;
}

// `path` serves only the error message. An unknown kind leaves the switch and ends in a call that
// never returns, so no null reader comes out of here.
std::unique_ptr<RawFileReader> readerFor(FileKind kind, const std::string& path) {
  switch (kind) {
    case FileKind::Mzml:
      return std::make_unique<MzmlReader>();
    case FileKind::Mzxml:
      return std::make_unique<MzxmlReader>();
    case FileKind::ThermoRaw:
      return makeThermoRawReader();
    case FileKind::Unknown:
      break;
  }
  throwReaderError(ReaderError::BadFormat, path, 0, "not an mzML, mzXML or Thermo RAW file");
}

std::string withPathReplaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a `to` that contains `from` cannot loop
  // forever. `from` must not be empty, as an empty text is found at every position.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string sourceHead(const ByteSource& source) {
  std::vector<char> buffer;
  // The bytes are copied into a string because the buffer ends with this function.
  return std::string(source.readInto(0, SniffBytes, buffer));
}

class DispatchingReader final : public RawFileReader {
 public:
  int openFile(const std::string& path) override {
    closeFile();
    path_ = path;
    std::string head = headOf(path);
    if (isGzip(head)) {
      copy_.unpack(path, [](std::string_view unpacked) { return sniff(unpacked) != FileKind::Unknown; }, stop_,
                   hashInput_);
      head = headOf(copy_.path());
    }
    const std::string& opened = copy_.path().empty() ? path : copy_.path();
    try {
      auto reader = readerFor(sniff(head), path);
      // An unpacked copy is not the input whose checksum is asked for.
      reader->hashInput(hashInput_ && copy_.path().empty());
      reader->setStopFlag(stop_);  // a file without an index is searched whole
      int status = named([&] { return reader->openFile(opened); });
      reader_ = std::move(reader);
      return status;
    } catch (...) {
      copy_.remove();
      throw;
    }
  }
  void selectStream(int kind, int number) override { delegate(&RawFileReader::selectStream, kind, number); }
  int scanCount() override { return delegate(&RawFileReader::scanCount); }
  int nextScan(int scan) override { return delegate(&RawFileReader::nextScan, scan); }
  double creationDate() override { return delegate(&RawFileReader::creationDate); }
  InstrumentInfo instrumentInfo() override { return delegate(&RawFileReader::instrumentInfo); }
  FileFormat fileFormat() override { return delegate(&RawFileReader::fileFormat); }
  double upperMassLimit() override { return delegate(&RawFileReader::upperMassLimit); }
  double retentionTime(int scan) override { return delegate(&RawFileReader::retentionTime, scan); }
  std::string scanFilter(int scan) override { return delegate(&RawFileReader::scanFilter, scan); }
  double isolationMz(int scan) override { return delegate(&RawFileReader::isolationMz, scan); }
  std::string nativeId(int scan) override { return delegate(&RawFileReader::nativeId, scan); }
  std::size_t declaredPeaks(int scan) override { return delegate(&RawFileReader::declaredPeaks, scan); }
  void peakList(int scan, PeakArray& out) override { delegate(&RawFileReader::peakList, scan, out); }
  void averagedPeakList(int first, int last, std::string_view filterText, double cutoffValue,
                        PeakArray& out) override {
    delegate(&RawFileReader::averagedPeakList, first, last, filterText, cutoffValue, out);
  }
  double trailerValue(int scan, std::string_view label) override {
    return finite(scan, delegate(&RawFileReader::trailerValue, scan, label));
  }
  ScanHeader scanHeader(int scan) override {
    ScanHeader header = delegate(&RawFileReader::scanHeader, scan);
    finiteHeader(scan, header);
    return header;
  }
  void scanDetails(int scan, ScanDetails& out) override {
    delegate(&RawFileReader::scanDetails, scan, out);
    finiteDetails(scan, out);
  }
  bool takePeaks(int scan, std::unique_ptr<EncodedPeaks>& out) override {
    return delegate(&RawFileReader::takePeaks, scan, namedPeaks(out).inner);
  }
  // The format reader's record, its values made finite once before the peaks
  // are chosen, its undecoded peaks wrapped so that their errors are named.
  void readRecord(int scan, ScanRecord& out, PeaksWanted peaks, bool details) override {
    NamedPeaks* ours = nullptr;
    std::unique_ptr<EncodedPeaks> held;  // ours, while the format reader's own peaks are in the record
    const auto rewrap = [&] {
      if (ours == nullptr) return;
      ours->inner = std::move(out.encoded);
      out.encoded = std::move(held);
    };
    const auto choose = [&](const ScanRecord&) {  // called with `out`
      finiteDetails(scan, out.details);
      for (double* value : {&out.monoisotopicMz, &out.chargeState, &out.conversionA, &out.conversionB})
        *value = finite(scan, *value);
      const RecordPeaks wanted = peaks(out);
      if (wanted == RecordPeaks::UndecodedIfPossible) {
        ours = &namedPeaks(out.encoded);
        held = std::move(out.encoded);
        out.encoded = std::move(ours->inner);
      }
      return wanted;
    };
    try {
      delegate(&RawFileReader::readRecord, scan, out, PeaksWanted(choose), details);
    } catch (...) {
      rewrap();
      throw;
    }
    rewrap();
  }
  std::vector<std::string> takeNotices() override {
    std::vector<std::string> notices = reader_ ? reader_->takeNotices() : std::vector<std::string>();
    for (std::string& notice : notices) notice = printable(asGiven(std::move(notice)));
    if (!nonFinite_.empty()) {
      notices.push_back(path_ + ": values that are not finite (NaN or infinite) left out of " +
                        std::to_string(nonFinite_.size()) + (nonFinite_.size() == 1 ? " scan" : " scans"));
      nonFinite_.clear();
    }
    return notices;
  }
  void setStopFlag(const std::atomic<bool>* stop) override { stop_ = stop; }
  void hashInput(bool on) override { hashInput_ = on; }
  // The input given: the reader's own file, or the packed one its copy came from.
  bool hashesInput() override { return !copy_.sourceSha1().empty() || (reader_ && reader_->hashesInput()); }
  bool inputHashed() override { return !copy_.sourceSha1().empty() || (reader_ && reader_->inputHashed()); }
  std::string inputSha1(const std::atomic<bool>* cancel) override {
    if (!copy_.sourceSha1().empty()) return copy_.sourceSha1();
    return delegate(&RawFileReader::inputSha1, cancel);
  }
  void closeFile() override {
    if (reader_) reader_->closeFile();
    reader_.reset();
    nonFinite_.clear();
    copy_.remove();
  }

 private:
  static std::string headOf(const std::string& path) { return sourceHead(FileSource(path)); }

  // The format reader's undecoded peaks, whose errors read as the reader's own do.
  class NamedPeaks final : public EncodedPeaks {
   public:
    explicit NamedPeaks(DispatchingReader& reader) : reader_(reader) {}
    void decode(PeakArray& out) override {
      reader_.named([&] { inner->decode(out); });
    }
    std::size_t peaks() const override { return inner->peaks(); }
    std::string_view zlibMz64() const override { return inner->zlibMz64(); }
    std::string_view zlibIntensity32() const override { return inner->zlibIntensity32(); }
    void release() override {
      if (inner) inner->release();
    }
    std::unique_ptr<EncodedPeaks> inner;

   private:
    DispatchingReader& reader_;
  };

  // `out` when it holds our wrapper, else a new one put there.
  NamedPeaks& namedPeaks(std::unique_ptr<EncodedPeaks>& out) {
    auto* named = dynamic_cast<NamedPeaks*>(out.get());
    if (named == nullptr) {
      out = std::make_unique<NamedPeaks>(*this);
      named = static_cast<NamedPeaks*>(out.get());
    }
    return *named;
  }

  // Scan values that are not finite (a RAW file's binary fields can hold any
  // double) read as absent, as a missing value does: the text files would show
  // "inf" or "nan", which no reader of them takes.
  double finite(int scan, double value) {
    if (std::isfinite(value)) return value;
    // A set, so a scan with several such values, or one asked for repeatedly, counts once.
    nonFinite_.insert(scan);
    return 0.0;
  }

  void finiteHeader(int scan, ScanHeader& header) {
    for (double* value : {&header.totalIonCurrent, &header.basePeakMz, &header.basePeakIntensity})
      *value = finite(scan, *value);
  }
  void finiteDetails(int scan, ScanDetails& details) {
    finiteHeader(scan, details.header);
    for (double* value : {&details.injectionTime, &details.compensationVoltage}) *value = finite(scan, *value);
  }

  RawFileReader& open() {
    if (!reader_) throw ReaderError(ReaderError::NotOpen, "no file is open");
    return *reader_;
  }

  // The format reader's `op`, named.
  template <typename Result, typename... Params, typename... Args>
  Result delegate(Result (RawFileReader::*op)(Params...), Args&&... args) {
    return named([&]() -> Result { return (open().*op)(std::forward<Args>(args)...); });
  }

  // Runs `operation`. Its errors quote the file's own text, made printable;
  // those of an unpacked copy name the file the user gave.
  template <typename Operation>
  std::invoke_result_t<Operation> named(Operation&& operation) {
    try {
      return operation();
    } catch (const ReaderError& e) {
      throw ReaderError(e.code(), printable(asGiven(e.what())), e.scan(), e.offset());
    }
  }
  std::string asGiven(std::string text) const {
    return copy_.path().empty() ? text : withPathReplaced(std::move(text), copy_.path(), path_);
  }

  std::unique_ptr<RawFileReader> reader_;
  std::string path_;
  UnpackedCopy copy_;
  const std::atomic<bool>* stop_ = nullptr;
  bool hashInput_ = false;
  std::set<int> nonFinite_;  // scans whose values were not finite, since the last notices
};

}  // namespace

std::unique_ptr<RawFileReader> makeRawFileReader() { return std::make_unique<DispatchingReader>(); }

std::unique_ptr<RawFileReader> openRawBytes(const std::string& name, std::string bytes) {
  auto source = std::make_unique<MemorySource>(name, std::move(bytes));
  // The kind is read before the source is moved into a reader. There is no unpacking step here,
  // unlike in openFile.
  const FileKind kind = sniff(sourceHead(*source));
  if (kind == FileKind::ThermoRaw) return openThermoRawSource(std::move(source));
  std::unique_ptr<XmlSpectrumReader> reader;
  if (kind == FileKind::Mzml) reader = std::make_unique<MzmlReader>();
  else if (kind == FileKind::Mzxml) reader = std::make_unique<MzxmlReader>();
  else readerFor(kind, name);  // throws the format error
  // The reader is set at this point: the one kind that creates none has left through the exception
  // above.
  reader->openSource(std::move(source));
  return reader;
}

}  // namespace quillon
