/*
 * Gives random access to the spectra of an XML file: opening builds a table of file offsets and
 * scan numbers, and later calls read and parse just the text of the spectrum asked for. A scan
 * number goes through locate to an index, load parses that spectrum's metadata, loadPeaks its
 * arrays, decodeCached turns them into peaks and finishPeaks cleans those. One spectrum's metadata
 * and one spectrum's arrays are cached, so meta_, metaElement_ and arraysAt_ describe whichever
 * index was loaded last, and code that uses them must load its own index first. XmlEncodedPeaks
 * takes a spectrum's text out of that shared state, so that another thread can decode it with its
 * own scratch.
 */
#include "raw/xml_spectrum_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "base/text_number.h"
#include "raw/reader_error_util.h"
#include "raw/xml_text.h"

namespace quillon {

using namespace quillon::raw;
namespace {

// First guess at a length when the next spectrum's offset is unknown or too far off. readPart
// quadruples it until the element's end is found: 256 KiB reaches the 1 GiB limit after six steps.
constexpr std::size_t FirstRead = 256 * 1024;
// Metadata stands before the peak arrays, so a short first read usually spares reading the arrays;
// longer metadata just makes readPart read again.
constexpr std::size_t MetadataRead = 16 * 1024;
constexpr std::size_t LargestElement = std::size_t{1} << 30;
constexpr int RetentionLookBack = 8;    // earlier spectra searched for a missing time
constexpr int UpperMassLookAhead = 64;  // spectra searched for a scan window

// The character after a name must be checked, as a bare prefix match would also accept longer
// element names. The '/' admits self-closed elements.
bool isTagBoundary(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; }

// What a spectrum's header leaves out (its total ion current, its base peak),
// from its peaks as decoded, before they are finished.
void headerFromPeaks(bool hasTic, bool hasBase, const PeakArray& peaks, ScanHeader& header) {
  double total = 0.0;
  PeakPoint base;
  for (const PeakPoint& p : peaks) {
    total += p.intensity;
    // The strict comparison keeps the first of equally intense peaks, and a NaN intensity compares
    // false and is passed over. For intensities 5, 9, 9 the total is 23 and the base peak is the
    // second.
    if (p.intensity > base.intensity) base = p;
  }
  if (!hasTic) header.totalIonCurrent = total;
  if (!hasBase) {
    header.basePeakMz = base.mz;
    header.basePeakIntensity = base.intensity;
  }
}

// Equal neighbours count as ascending. A NaN m/z would compare false and go unnoticed, so
// finishPeaks calls this after dropping such peaks.
bool isAscending(const PeakArray& peaks) {
  for (std::size_t i = 1; i < peaks.size(); ++i)
    if (peaks[i].mz < peaks[i - 1].mz) return false;
  return true;
}

}  // namespace

// A spectrum's arrays element read from the file, parsed and decoded later on
// whichever thread calls decode.
class XmlEncodedPeaks final : public EncodedPeaks {
 public:
  // Parses the text taken by takeCached and decodes it without touching the reader's cached
  // spectrum. On failure the output is emptied, so a caller sees no partial peak list.
  void decode(PeakArray& out) override {
    // The text is parsed in place: it decodes once.
    if (!taken_) throw std::logic_error("peaks decoded twice, or after their text was given back");
    taken_ = false;
    // The scratch belongs to the thread, not to the peaks: a few threads decode
    // the many steps read ahead.
    thread_local XmlSpectrumReader::DecodeScratch scratch;
    // The views stay empty unless the decoded peaks turn out to match the text unchanged, which is
    // known at the end.
    zlibMz64_ = zlibIntensity32_ = {};
    try {
      pugi::xml_node arrays;
      if (hasArrays_) arrays = reader_->parseFragment(document_, buffer_, size_, offset_, scan_);
      // The scratch still holds what the thread's previous spectrum left, perhaps one of another
      // object; its findings must not be taken for this one's.
      scratch.clearFindings();
      scratch.spectrumOffset = spectrumOffset_;
      // decodeArray turns a pointer into this text back into a file position for its error
      // message, so the view must cover the very buffer the nodes were parsed in.
      scratch.arraysText = hasArrays_ ? std::string_view(buffer_.data(), size_) : std::string_view();
      scratch.arraysOffset = offset_;
      reader_->decodeSpectrum(declared_, arrays, scratch, scan_, out);
      if (scratch.uncounted) reader_->noteUncounted(scan_);
    } catch (const std::bad_alloc&) {
      out.clear();
      // Frees the text before the error is built, since memory has just run out.
      release();
      scratch.trim(XmlSpectrumReader::ScratchKept);
      reader_->failAt(ReaderError::Unsupported, scan_, "not enough memory to read this spectrum");
    } catch (...) {
      out.clear();
      scratch.trim(XmlSpectrumReader::ScratchKept);
      throw;
    }
    scratch.trim(XmlSpectrumReader::ScratchKept);
    // The compressed text may be copied as it stands only if finishPeaks changed nothing. The
    // findings are read after the trim because they point into buffer_, not into the scratch.
    if (reader_->finishPeaks(out)) {
      zlibMz64_ = scratch.zlibMz64;
      zlibIntensity32_ = scratch.zlibIntensity32;
    }
  }
  std::size_t peaks() const override { return peaks_; }
  std::string_view zlibMz64() const override { return zlibMz64_; }
  std::string_view zlibIntensity32() const override { return zlibIntensity32_; }
  // Gives the memory back, which clearing the vector would not do, and makes a later decode throw.
  // The views and the document are reset first because they point into the buffer.
  void release() override {
    zlibMz64_ = zlibIntensity32_ = {};
    taken_ = false;
    hasArrays_ = false;
    document_.reset();
    std::vector<char>().swap(buffer_);
  }

 private:
  friend class XmlSpectrumReader;
  // Not owned: decode calls back into the reader, which must therefore outlive this object.
  XmlSpectrumReader* reader_ = nullptr;
  int scan_ = 0;
  std::size_t peaks_ = 0;
  std::optional<std::string_view> declared_;  // into declaredText_
  std::string declaredText_;
  bool hasArrays_ = false;
  std::uint64_t spectrumOffset_ = 0;  // of the spectrum element in the file
  std::uint64_t offset_ = 0;          // of the arrays element in the file
  std::vector<char> buffer_;
  // Length of the text in buffer_, which can be larger because the object and its buffer are
  // reused from spectrum to spectrum.
  std::size_t size_ = 0;
  pugi::xml_document document_;
  std::string_view zlibMz64_, zlibIntensity32_;  // into buffer_: the text that may be copied
  bool taken_ = false;                           // the text is there to decode
};

int XmlSpectrumReader::openFile(const std::string& path) {
  // Closing first means that a path which cannot be opened leaves no file open, rather than the
  // previous one.
  closeFile();
  return openSource(fileSource(path));
}

int XmlSpectrumReader::openSource(std::unique_ptr<ByteSource> source) {
  closeFile();
  clearNotices();
  path_ = source->path();
  source_ = std::move(source);
  // The source is already set, as indexing reads through it. If a step throws, closeFile drops the
  // source and the half-built tables, so later calls report that no file is open.
  try {
    std::vector<SpectrumLocation> found;
    indexSpectra(found);
    assignNumbers(found);
    creationDate_ = readCreationDate();
  } catch (...) {
    closeFile();
    throw;
  }
  return 0;
}

// Fills offsets_ in scan order and settles what a scan number is. If every spectrum has a positive
// number and none repeats, numbers_ holds them ascending; otherwise numbers_ stays empty and scan
// n is the n-th spectrum in the file. The other methods test numbers_.empty() to tell the two
// cases apart.
void XmlSpectrumReader::assignNumbers(const std::vector<SpectrumLocation>& found) {
  offsets_.clear();
  numbers_.clear();
  nextOffsets_.clear();
  // Walks over the scans count up to the last one plus one: that must fit an int.
  constexpr std::int64_t Largest = std::numeric_limits<int>::max() - 1;
  if (found.size() > static_cast<std::size_t>(Largest)) fail(ReaderError::Unsupported, "too many spectra");
  bool numbered = !found.empty(), ascending = true;
  for (std::size_t i = 0; i < found.size(); ++i) {
    // An empty file counts as unnumbered, so numbers_.back() below is not reached with nothing in
    // it.
    numbered = numbered && found[i].number > 0;
    ascending = ascending && (i == 0 || found[i].number > found[i - 1].number);
    if (found[i].number > Largest) {
      fail(ReaderError::Unsupported, "scan number " + std::to_string(found[i].number) + " is beyond " +
                                         std::to_string(Largest) + ", the largest this program reads");
    }
  }
  // Spectra out of the order of their numbers keep their numbers and are taken
  // in that order; only numbers missing or given twice leave positions as numbers.
  std::vector<SpectrumLocation> byNumber = found;
  if (numbered && !ascending) {
    std::sort(byNumber.begin(), byNumber.end(),
              [](const SpectrumLocation& a, const SpectrumLocation& b) { return a.number < b.number; });
    // After sorting, a number that is not larger than the one before it is a duplicate. Numbers 3,
    // 1, 2 pass and are kept; 1, 2, 2 fail and the spectra become 1, 2, 3 by position.
    for (std::size_t i = 1; i < byNumber.size() && numbered; ++i) numbered = byNumber[i].number > byNumber[i - 1].number;
    if (numbered) {
      addNotice(path_ + ": the spectra are not in the order of their scan numbers; each keeps its number and "
                        "they are converted in scan-number order");
      std::vector<std::uint64_t> inFile;
      for (const SpectrumLocation& location : found) inFile.push_back(location.offset);
      std::sort(inFile.begin(), inFile.end());
      for (const SpectrumLocation& location : byNumber) {
        // Finds the spectrum that follows in the file, which in number order is not the neighbour
        // in offsets_. With number 2 at offset 100 and number 1 at 900, nextOffsets_ becomes 0,
        // 900, where 0 marks the last spectrum in the file.
        const auto after = std::upper_bound(inFile.begin(), inFile.end(), location.offset);
        nextOffsets_.push_back(after == inFile.end() ? 0 : *after);
      }
    } else {
      addNotice(path_ + ": spectra share a scan number; every spectrum is numbered by its position instead");
      // Undoes the sort, since positions must follow the file.
      byNumber = found;
    }
  }
  offsets_.reserve(byNumber.size());
  for (const SpectrumLocation& location : byNumber) {
    offsets_.push_back(location.offset);
    if (numbered) numbers_.push_back(location.number);
  }
  // With numbers this is the highest number, not how many spectra there are: numbers 3, 5, 9 give
  // 9, and the scans in the gaps read as empty.
  scanCount_ = numbered ? static_cast<int>(numbers_.back()) : static_cast<int>(offsets_.size());
}

void XmlSpectrumReader::closeFile() {
  source_.reset();
  offsets_.clear();
  offsets_.shrink_to_fit();
  numbers_.clear();
  numbers_.shrink_to_fit();
  nextOffsets_.clear();
  nextOffsets_.shrink_to_fit();
  scanCount_ = 0;
  nonFinite_ = 0;
  upperMassKnown_ = false;
  // Without this, load would take the same index in the next file for a cache hit and return the
  // old file's metadata.
  cached_ = -1;
  peaksCached_ = -1;
  metaDocument_.reset();
  metaElement_ = pugi::xml_node();
  document_.reset();
  arrays_ = pugi::xml_node();
}

void XmlSpectrumReader::checkOpen() const {
  if (!source_) throw ReaderError(ReaderError::NotOpen, "no file is open");
}

void XmlSpectrumReader::selectStream(int, int) { checkOpen(); }

int XmlSpectrumReader::scanCount() {
  checkOpen();
  return scanCount_;
}

// Skips the gaps between numbers. With numbers 3, 5, 9, scan 0 leads to 3, 6 leads to 9, and 9
// leads to 10, which is one past scanCount_ and ends a walk.
int XmlSpectrumReader::nextScan(int scan) {
  checkOpen();
  if (numbers_.empty() || scan < 0) return scan + 1;
  const auto after = std::upper_bound(numbers_.begin(), numbers_.end(), static_cast<std::int64_t>(scan));
  return after == numbers_.end() ? scanCount_ + 1 : static_cast<int>(*after);
}

double XmlSpectrumReader::creationDate() {
  checkOpen();
  return creationDate_;
}

// Names the scan in currentScan_. While load is parsing a spectrum, an error without an offset of
// its own gets the start of that spectrum.
void XmlSpectrumReader::fail(ReaderError::Code code, std::string_view cause,
                             std::optional<std::uint64_t> offset) const {
  if (!offset && parsing_ >= 0) offset = offsetOf(parsing_);
  throwReaderError(code, path_, currentScan_, cause, offset);
}

// Takes the scan as an argument instead of reading currentScan_, which belongs to the calls on the
// reader itself; decoding on other threads reports through this one.
void XmlSpectrumReader::failAt(ReaderError::Code code, int scan, std::string_view cause,
                               std::optional<std::uint64_t> offset) const {
  throwReaderError(code, path_, scan, cause, offset);
}

// Turns a scan number into an index into offsets_. For a number in a gap it gives the nearest
// earlier spectrum with exact false, and -1 before the first. With numbers 3, 5, 9, scan 6 gives
// index 1 and scan 2 gives -1. It also sets currentScan_, so that later errors name the scan asked
// for.
std::int64_t XmlSpectrumReader::locate(int scan, bool& exact) {
  checkOpen();
  if (scan < 1 || scan > scanCount_) {
    throwReaderError(ReaderError::BadScan, path_, 0,
                     "scan " + std::to_string(scan) + " is outside 1.." + std::to_string(scanCount_));
  }
  currentScan_ = scan;
  if (numbers_.empty()) {
    exact = true;
    return scan - 1;
  }
  auto after = std::upper_bound(numbers_.begin(), numbers_.end(), static_cast<std::int64_t>(scan));
  std::int64_t index = (after - numbers_.begin()) - 1;
  exact = index >= 0 && numbers_[static_cast<std::size_t>(index)] == scan;
  return index;
}

int XmlSpectrumReader::scanOfIndex(std::int64_t index) const {
  return numbers_.empty() ? static_cast<int>(index + 1)
                          : static_cast<int>(numbers_[static_cast<std::size_t>(index)]);
}

// The tag includes its '<' and must be shorter than the 32-byte head, which also holds the
// character after the name.
bool XmlSpectrumReader::startsElement(std::uint64_t offset, std::string_view tag) const {
  char head[32];
  std::size_t want = std::min(tag.size() + 1, sizeof head);
  if (source_->read(offset, want, head) != want) return false;
  char next = head[tag.size()];
  return std::memcmp(head, tag.data(), tag.size()) == 0 &&
         (next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '>');
}

// Returns no value if the offset does not hold this element or its start tag does not close within
// 8192 bytes, and an empty view if the element is there without the attribute. The view can point
// into tagBuffer_, which the next call overwrites.
std::optional<std::string_view> XmlSpectrumReader::startTagAttribute(std::uint64_t offset,
                                                                     std::string_view tag,
                                                                     std::string_view name) const {
  constexpr std::size_t LongestStartTag = 8192;
  std::string_view text = source_->readInto(offset, LongestStartTag, tagBuffer_);
  const std::size_t close = text.find('>');
  if (close == std::string_view::npos || text.size() <= tag.size() || !text.starts_with(tag) ||
      !isTagBoundary(text[tag.size()]))
    return std::nullopt;
  return tagAttribute(text.substr(0, close + 1), name).value_or(std::string_view());
}

// True only if the scan reaches the list's end tag without meeting another such element. A file
// that stops before that tag gives false, so a cut-off list is not taken as complete.
bool XmlSpectrumReader::noElementAfter(std::uint64_t last, std::string_view tag,
                                       std::string_view listEnd) const {
  bool covered = false;
  scanTags(*source_, last + 1, "", [&](const TagHit& hit) {
    if (hit.tag.starts_with(listEnd)) {
      covered = true;
      return false;
    }
    return !(hit.tag.size() > tag.size() && hit.tag.starts_with(tag) && isTagBoundary(hit.tag[tag.size()]));
  }, stopFlag());
  return covered;
}

// Tries the file's own index, which spares a scan for the spectra. An index is accepted only if
// its entries rise, point at matching elements, agree with a declared count and leave no spectrum
// out at either end; otherwise out is emptied, while facts keeps what was found for the notice.
void XmlSpectrumReader::readOwnIndex(const IndexLayout& layout, std::uint64_t first,
                                     std::vector<SpectrumLocation>& out, ListFacts& facts) {
  constexpr std::size_t TailBytes = 4096;
  std::vector<char> buffer;
  const std::uint64_t size = source_->size();
  const std::string_view tail = source_->readInto(size > TailBytes ? size - TailBytes : 0, TailBytes, buffer);
  const std::size_t at = tail.rfind(layout.offsetTag);
  // Leaving here or at the next check keeps facts.indexed as it was, so the index is not mentioned
  // in a notice.
  if (at == std::string_view::npos) return;
  const std::size_t from = at + layout.offsetTag.size();
  const auto indexAt = parseNumber(tail.substr(from, tail.find('<', from) - from));
  if (!indexAt || *indexAt <= static_cast<double>(first) || *indexAt >= static_cast<double>(size) ||
      !startsElement(static_cast<std::uint64_t>(*indexAt), layout.indexTag))
    return;
  bool inSection = false, ok = true;
  std::vector<std::string> ids;
  scanTags(*source_, static_cast<std::uint64_t>(*indexAt), "", [&](const TagHit& hit) {
    const std::string_view tag = hit.tag;
    if (tag.starts_with("<index ")) {
      inSection = tagAttribute(tag, "name") == layout.section;
    } else if ((tag.starts_with("</index>") && inSection) || tag.starts_with(layout.documentEnd)) {
      return false;
    } else if (inSection && tag.starts_with("<offset")) {
      const auto offset = parseNumber(hit.text);
      // Assigns and returns false at once, which ends the scan at the first unusable offset.
      if (!offset || *offset < 0 || *offset >= static_cast<double>(size)) return ok = false;
      const std::string_view id = tagAttribute(tag, layout.entryId).value_or("");
      out.push_back({static_cast<std::uint64_t>(*offset), scanNumberOfEntry(id)});
      ids.emplace_back(id);
    }
    return true;
  }, stopFlag());
  facts.indexed = static_cast<long long>(out.size());
  std::int64_t position = -1;
  for (std::size_t i = 0; ok && i < out.size(); ++i) {
    // Compares the id at the offset with the id in the index. An offset that does not hold the
    // element yields no value, which differs even from an empty id.
    ok = out[i].offset > first && (i == 0 || out[i].offset > out[i - 1].offset) &&
         startTagAttribute(out[i].offset, layout.element, layout.elementId) == std::string_view(ids[i]);
    if (!ok || layout.position.empty()) continue;
    const auto at = wholeNumber(startTagAttribute(out[i].offset, layout.element, layout.position).value_or(""), 0,
                                std::numeric_limits<std::int32_t>::max());
    // Positions must go up by one, which shows a spectrum missing from the middle of the index: 0,
    // 1, 3 fails at the third entry. The first may have any value here, and noElementBefore covers
    // what lies ahead of it.
    ok = at && (i == 0 || *at == position + 1);
    position = at.value_or(-1);
  }
  ok = ok && (out.empty() || noElementBefore(first, out.front().offset, layout.element));
  // Set before the count is compared: an index whose entries hold is not called broken because the
  // declared count disagrees.
  facts.indexBroken = !ok;
  if (facts.declared >= 0 && out.size() != static_cast<std::size_t>(facts.declared)) ok = false;
  ok = ok && !out.empty() && noElementAfter(out.back().offset, layout.element, layout.listEnd);
  facts.indexUsed = ok;
  if (!ok) out.clear();
}

// Stops at the first hit at or past until, so the element that starts there is not counted.
bool XmlSpectrumReader::noElementBefore(std::uint64_t from, std::uint64_t until, std::string_view tag) const {
  bool none = true;
  scanTags(*source_, from, "", [&](const TagHit& hit) {
    if (hit.offset >= until) return false;
    none = !(hit.tag.size() > tag.size() && hit.tag.starts_with(tag) && isTagBoundary(hit.tag[tag.size()]));
    return none;
  }, stopFlag());
  return none;
}

void XmlSpectrumReader::noteListFacts(const ListFacts& facts, std::size_t found) {
  const long long holds = static_cast<long long>(found);
  const bool countDiffers = facts.declared >= 0 && facts.declared != holds;
  // An index passed over just because the declared count was wrong is not reported. With 100
  // declared, 98 sound entries and 98 spectra found, the notice speaks of the declared count
  // alone.
  const bool indexDiffers =
      facts.indexed >= 0 && !facts.indexUsed && (facts.indexed != holds || facts.indexBroken);
  if (!countDiffers && !indexDiffers) return;
  const std::string held = std::to_string(holds);
  std::string text = path_ + ": ";
  if (countDiffers) text += "the file declares " + std::to_string(facts.declared) + " spectra";
  if (countDiffers && indexDiffers) text += " and ";
  if (indexDiffers && facts.indexed != holds) text += "its index lists " + std::to_string(facts.indexed);
  if (countDiffers || facts.indexed != holds)
    text += " but it holds " + held;
  else
    text += "its index does not point at its spectra";
  text += "; converting the " + held + " found";
  addNotice(std::move(text));
}

// Parses a spectrum's metadata into the caller's document and buffer, leaving the cached spectrum
// in place. The node returned points into both, so they must outlive it.
pugi::xml_node XmlSpectrumReader::loadApart(std::int64_t index, pugi::xml_document& document,
                                            std::vector<char>& buffer) {
  const std::uint64_t offset = offsets_[static_cast<std::size_t>(index)];
  const std::size_t size =
      readPart(offset, std::min(lengthHint(index, offset), MetadataRead), buffer,
               [this](std::string_view text, std::string& closing) { return metadataEnd(text, closing); });
  return parseFragment(document, buffer, size, offset, currentScan_);
}

// Unlike locate, gives -1 for a number that has no spectrum instead of an earlier one.
std::int64_t XmlSpectrumReader::indexOfNumber(std::int64_t number) const {
  if (numbers_.empty()) {
    return number >= 1 && number <= static_cast<std::int64_t>(offsets_.size()) ? number - 1 : -1;
  }
  auto at = std::lower_bound(numbers_.begin(), numbers_.end(), number);
  return at != numbers_.end() && *at == number ? at - numbers_.begin() : -1;
}

// Estimates the bytes from a position inside a spectrum to the next spectrum. A start at 1000 with
// the next at 5000 gives 4064. The last spectrum in the file has no next one and gets FirstRead.
std::size_t XmlSpectrumReader::lengthHint(std::int64_t index, std::uint64_t from) const {
  std::uint64_t next = 0;
  if (!nextOffsets_.empty()) next = nextOffsets_[static_cast<std::size_t>(index)];
  else if (static_cast<std::size_t>(index + 1) < offsets_.size()) next = offsets_[static_cast<std::size_t>(index + 1)];
  if (next <= from || next - from >= LargestElement) return FirstRead;
  return static_cast<std::size_t>(next - from) + 64;
}

template <typename FindEnd>
std::size_t XmlSpectrumReader::readPart(std::uint64_t offset, std::size_t length, std::vector<char>& buffer,
                                        FindEnd&& findEnd) {
  // findEnd may stop before the element is complete; it then puts the missing end tags here, and
  // they are written over the text from that point so the piece parses as whole XML.
  std::string closing;
  while (true) {
    std::string_view text = source_->readInto(offset, length, buffer);
    std::size_t end = findEnd(text, closing);
    if (end != std::string_view::npos) {
      std::size_t size = end + closing.size();
      if (buffer.size() < size + 1) buffer.resize(size + 1);
      std::memcpy(buffer.data() + end, closing.data(), closing.size());
      buffer[size] = '\0';
      return size;
    }
    // Must come before growing: once the read has reached the end of the file, a longer one would
    // find nothing more.
    if (offset + text.size() >= source_->size()) fail(ReaderError::BadData, "spectrum element is truncated", offset);
    if (length >= LargestElement) fail(ReaderError::Unsupported, "spectrum element larger than 1 GB");
    length *= 4;
  }
}

// Parses in place, so the text is altered and the nodes point into the buffer. The buffer must not
// be changed while they are used, nor parsed a second time.
pugi::xml_node XmlSpectrumReader::parseFragment(pugi::xml_document& document, std::vector<char>& buffer,
                                                std::size_t size, std::uint64_t offset, int scan) const {
  auto result = document.load_buffer_inplace(buffer.data(), size, pugi::parse_default, pugi::encoding_utf8);
  if (!result) {
    // The parser counts from the start of the fragment; adding the fragment's offset gives the
    // position in the file.
    failAt(ReaderError::BadData, scan, std::string("malformed spectrum XML (") + result.description() + ")",
           offset + static_cast<std::uint64_t>(result.offset));
  }
  return document.first_child();
}

// The reference returned is to meta_, which the next load of another index overwrites.
const SpectrumMeta& XmlSpectrumReader::load(std::int64_t index) {
  if (index == cached_) return meta_;
  // Cleared until parsing succeeds, so that a spectrum that failed is not served from the cache
  // later.
  cached_ = -1;
  int asked = currentScan_;
  // The index may belong to an earlier spectrum than the one asked for, as in retentionTime;
  // errors while reading should name the spectrum being read.
  currentScan_ = scanOfIndex(index);
  std::uint64_t offset = offsets_[static_cast<std::size_t>(index)];
  arraysAt_ = std::string_view::npos;
  std::size_t size =
      readPart(offset, std::min(lengthHint(index, offset), MetadataRead), metaBuffer_,
               [this](std::string_view text, std::string& closing) {
                 std::size_t end = metadataEnd(text, closing);
                 if (end != std::string_view::npos && text.substr(end).starts_with(arraysTag()))
                   arraysAt_ = end;
                 return end;
               });
  metaElement_ = parseFragment(metaDocument_, metaBuffer_, size, offset, currentScan_);
  meta_ = SpectrumMeta();
  parsing_ = index;
  parseSpectrum(metaElement_, meta_);
  parsing_ = -1;
  cached_ = index;
  currentScan_ = asked;
  return meta_;
}

// Loads the metadata first because arraysAt_ tells where the arrays start. A spectrum without
// arrays gives an empty node, which is cached like a found one.
pugi::xml_node XmlSpectrumReader::loadPeaks(std::int64_t index) {
  load(index);
  if (index == peaksCached_) return arrays_;
  peaksCached_ = -1;
  arrays_ = pugi::xml_node();
  if (arraysAt_ != std::string_view::npos) {
    int asked = currentScan_;
    currentScan_ = scanOfIndex(index);
    std::uint64_t offset = offsets_[static_cast<std::size_t>(index)] + arraysAt_;
    std::size_t size = readPart(offset, lengthHint(index, offset), buffer_,
                                [this, offset](std::string_view text, std::string&) { return arraysEnd(text, offset); });
    arrays_ = parseFragment(document_, buffer_, size, offset, currentScan_);
    peaksOffset_ = offset;
    peaksSize_ = size;
    currentScan_ = asked;
  }
  peaksCached_ = index;
  return arrays_;
}

void XmlSpectrumReader::decodeCached(std::int64_t index, PeakArray& out) {
  pugi::xml_node arrays = loadPeaks(index);
  scratch_.clearFindings();
  scratch_.spectrumOffset = offsets_[static_cast<std::size_t>(index)];
  scratch_.arraysText = arrays ? std::string_view(buffer_.data(), peaksSize_) : std::string_view();
  scratch_.arraysOffset = peaksOffset_;
  decodeSpectrum(declaredCount(), arrays, scratch_, scanOfIndex(index), out);
  if (scratch_.uncounted) noteUncounted(scanOfIndex(index));
}

// No value means the attribute is missing, which is kept apart from an attribute that is present
// but empty. The view points into the cached metadata and lasts until another spectrum is loaded.
std::optional<std::string_view> XmlSpectrumReader::declaredCount() const {
  const pugi::xml_attribute declared = metaElement_.attribute(countAttribute());
  if (!declared) return std::nullopt;
  return std::string_view(declared.value());
}

double XmlSpectrumReader::retentionTime(int scan) {
  bool exact = false;
  std::int64_t index = locate(scan, exact);
  // Borrows the time of the nearest earlier spectrum that has one. Index 19 is tried, then 18 down
  // to 11; if none has a time, the result is 0.
  for (int step = 0; index >= 0 && step <= RetentionLookBack; ++step, --index) {
    const SpectrumMeta& meta = load(index);
    if (meta.hasRetentionTime) return meta.retentionMinutes;
  }
  return 0.0;
}

std::string XmlSpectrumReader::scanFilter(int scan) {
  bool exact = false;
  std::int64_t index = locate(scan, exact);
  return exact ? load(index).filterLine : std::string();
}

double XmlSpectrumReader::isolationMz(int scan) {
  bool exact = false;
  std::int64_t index = locate(scan, exact);
  return exact ? isolationMzOr0(load(index).isolationMz) : 0.0;
}

std::string XmlSpectrumReader::nativeId(int scan) {
  bool exact = false;
  std::int64_t index = locate(scan, exact);
  return exact ? load(index).nativeId : std::string();
}

void XmlSpectrumReader::readRecord(int scan, ScanRecord& out, PeaksWanted peaks, bool details) {
  out.retentionTime = retentionTime(scan);  // may parse earlier spectra: before this one is
  bool exact = false;
  const std::int64_t index = locate(scan, exact);
  ScanDetails& d = out.details;
  d = ScanDetails();
  // The caller may reuse the record, so values of the previous scan must not stay where this one
  // sets none.
  out.isolationMz = out.monoisotopicMz = out.chargeState = out.conversionA = out.conversionB = 0.0;
  out.declaredPeaks = 0;
  out.undecoded = false;
  out.peaks.clear();
  if (!exact) {  // a number without a spectrum: an empty scan
    if (details) completeDetails(out);
    peaks(out);
    return;
  }
  const SpectrumMeta& meta = load(index);
  d.filterLine = meta.filterLine;
  out.monoisotopicMz = spectrumTrailer(metaElement_, "Monoisotopic M/Z:");
  out.chargeState = spectrumTrailer(metaElement_, "Charge State:");
  out.isolationMz = isolationMzOr0(meta.isolationMz);
  d.nativeId = meta.nativeId;
  d.injectionTime = spectrumTrailer(metaElement_, "Ion Injection Time (ms):");
  out.conversionA = spectrumTrailer(metaElement_, "Conversion Parameter A:");
  out.conversionB = spectrumTrailer(metaElement_, "Conversion Parameter B:");
  out.declaredPeaks = meta.declaredPeaks;
  if (details) {
    completeDetails(out);
    d.profile = meta.profile;
    // out.retentionTime may be borrowed from an earlier spectrum; the details show 0 unless the
    // spectrum states its own.
    if (!meta.hasRetentionTime) d.retentionMinutes = 0.0;
    if (!d.precursors.empty()) {
      d.precursors.back().lowerOffset = meta.isolationLower;
      d.precursors.back().upperOffset = meta.isolationUpper;
    }
  }
  // What the header leaves out comes from the peaks, decoded once for it and
  // for the record, where they are wanted decoded.
  d.header = meta.header;
  const bool stated = meta.hasTotalIonCurrent && meta.hasBasePeak;
  if (!stated) {
    // Done before the callback is asked, so that it sees a complete header when it decides whether
    // the peaks are wanted.
    decodeCached(index, peaks_);
    headerFromPeaks(meta.hasTotalIonCurrent, meta.hasBasePeak, peaks_, d.header);
  }
  const RecordPeaks wanted = peaks(out);
  // As takePeaks: a count of 0 over peaks held leaves them to be decoded here.
  out.undecoded = wanted == RecordPeaks::UndecodedIfPossible && meta.declaredPeaks != 0;
  if (wanted == RecordPeaks::None || out.undecoded) {
    if (!stated) trimScratch();
    if (out.undecoded) takeCached(index, scan, out.encoded);
    return;
  }
  if (stated) {
    decodeListed(index, out.peaks);
  } else {
    // Hands over the peaks already decoded for the header. The swap must precede trimScratch,
    // which may throw peaks_ away.
    out.peaks.swap(peaks_);
    trimScratch();
  }
  // Comes after the header has been worked out, as that uses the peaks as they were decoded.
  finishPeaks(out.peaks);
}

bool XmlSpectrumReader::scanIsProfile(int scan) {
  bool exact = false;
  std::int64_t index = locate(scan, exact);
  return exact && load(index).profile;
}

double XmlSpectrumReader::trailerValue(int scan, std::string_view label) {
  bool exact = false;
  std::int64_t index = locate(scan, exact);
  if (!exact) return 0.0;
  load(index);
  return spectrumTrailer(metaElement_, label);
}

std::size_t XmlSpectrumReader::declaredPeaks(int scan) {
  bool exact = false;
  const std::int64_t index = locate(scan, exact);
  return exact ? load(index).declaredPeaks : 0;
}

void XmlSpectrumReader::peakList(int scan, PeakArray& out) {
  bool exact = false;
  std::int64_t index = locate(scan, exact);
  if (!exact) {
    out.clear();
    return;
  }
  decodeListed(index, out);
  finishPeaks(out);
}

// Decodes and then trims, whether it succeeds or fails. Running out of memory is reported as an
// unsupported spectrum with its scan, and other errors pass through unchanged.
void XmlSpectrumReader::decodeListed(std::int64_t index, PeakArray& out) {
  try {
    decodeCached(index, out);
  } catch (const std::bad_alloc&) {
    out.clear();
    trimScratch();
    fail(ReaderError::Unsupported, "not enough memory to read this spectrum");
  } catch (...) {
    out.clear();
    trimScratch();
    throw;
  }
  trimScratch();
}

bool XmlSpectrumReader::takePeaks(int scan, std::unique_ptr<EncodedPeaks>& out) {
  bool exact = false;
  const std::int64_t index = locate(scan, exact);
  if (!exact) return false;
  // A count of 0 may stand over peaks (read as held): the peaks are then not
  // known before decoding, and such a scan is decoded as it is read.
  if (load(index).declaredPeaks == 0) return false;
  takeCached(index, scan, out);
  return true;
}

// Needs this index to be the one loaded last, since the count, the attribute and arraysAt_ come
// from the cache.
void XmlSpectrumReader::takeCached(std::int64_t index, int scan, std::unique_ptr<EncodedPeaks>& out) {
  // An object of this type that the caller passes back is refilled and keeps its buffer; a null or
  // foreign one is replaced.
  auto* encoded = dynamic_cast<XmlEncodedPeaks*>(out.get());
  if (encoded == nullptr) {
    out = std::make_unique<XmlEncodedPeaks>();
    encoded = static_cast<XmlEncodedPeaks*>(out.get());
  }
  encoded->reader_ = this;
  encoded->scan_ = scan;
  encoded->peaks_ = meta_.declaredPeaks;
  encoded->zlibMz64_ = encoded->zlibIntensity32_ = {};
  encoded->taken_ = true;
  const std::optional<std::string_view> declared = declaredCount();
  // Copied because the attribute's text goes away when the next spectrum is loaded, which may
  // happen before decode runs.
  encoded->declaredText_.assign(declared.value_or(""));
  encoded->declared_ = declared ? std::optional<std::string_view>(encoded->declaredText_) : std::nullopt;
  encoded->spectrumOffset_ = offsets_[static_cast<std::size_t>(index)];
  encoded->hasArrays_ = arraysAt_ != std::string_view::npos;
  if (encoded->hasArrays_) {
    encoded->offset_ = offsets_[static_cast<std::size_t>(index)] + arraysAt_;
    // Reads the arrays afresh into the object's own buffer: the text in buffer_ may already have
    // been altered by parsing in place.
    encoded->size_ = readPart(encoded->offset_, lengthHint(index, encoded->offset_), encoded->buffer_,
                              [this, at = encoded->offset_](std::string_view text, std::string&) {
                                return arraysEnd(text, at);
                              });
  }
}

// NaN or infinite values would be written as "nan" or "inf", which no reader
// of the spectrum files takes; they are dropped and counted in a notice.
bool XmlSpectrumReader::finishPeaks(PeakArray& peaks) {
  // One pass tells whether there is anything to do, which there seldom is.
  bool clean = true;
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    // Collects the result without branching on each peak, as nearly every list passes.
    clean &= std::isfinite(peaks[i].mz) && std::isfinite(peaks[i].intensity);
    if (i > 0) clean &= !(peaks[i].mz < peaks[i - 1].mz);
  }
  if (clean) return true;
  const auto kept = std::remove_if(peaks.begin(), peaks.end(), [](const PeakPoint& p) {
    return !std::isfinite(p.mz) || !std::isfinite(p.intensity);
  });
  const auto dropped = static_cast<std::size_t>(peaks.end() - kept);
  // Peaks may be decoded on several threads at once, so the count is atomic. Relaxed order is
  // enough, since nothing else depends on it.
  if (dropped > 0) nonFinite_.fetch_add(dropped, std::memory_order_relaxed);
  peaks.erase(kept, peaks.end());
  if (isAscending(peaks)) return dropped == 0;
  // Runs after the non-finite values are gone, as NaN would break the ordering that sorting needs.
  // Peaks of equal m/z keep their stored order. For m/z 100, NaN, 90 one peak is dropped and 90,
  // 100 remain.
  std::stable_sort(peaks.begin(), peaks.end(),
                   [](const PeakPoint& a, const PeakPoint& b) { return a.mz < b.mz; });
  return false;
}

std::vector<std::string> XmlSpectrumReader::takeNotices() {
  // Decoding just counts; the notice is made here, once for the total so far. The exchange sets
  // the count to zero, so the same peaks are not reported twice.
  if (const std::size_t dropped = nonFinite_.exchange(0); dropped > 0)
    addNotice(path_ + ": " + std::to_string(dropped) + " peaks with a non-finite m/z or intensity dropped");
  return RawFileReaderBase::takeNotices();
}

ScanHeader XmlSpectrumReader::scanHeader(int scan) {
  bool exact = false;
  std::int64_t index = locate(scan, exact);
  if (!exact) return ScanHeader();
  const SpectrumMeta& meta = load(index);
  // A copy, so that values worked out from the peaks do not enter meta_, whose flags say what the
  // file itself states.
  ScanHeader header = meta.header;
  if (!meta.hasTotalIonCurrent || !meta.hasBasePeak) computeHeader(index, header);
  return header;
}

// A huge spectrum's text, base64 and array buffers are not held beside its
// converted record: once its peaks are out they shrink back.
void XmlSpectrumReader::trimScratch() {
  // The sum decides whether to trim at all, so buffers of ordinary size are kept and reused; past
  // it, the buffers above ScratchKept are released.
  if (scratchCapacity() <= 4 * ScratchKept) return;
  if (buffer_.capacity() > ScratchKept) {
    peaksCached_ = -1;  // its arrays are parsed in place in the buffer
    arrays_ = pugi::xml_node();
    document_.reset();
    std::vector<char>().swap(buffer_);
  }
  scratch_.trim(ScratchKept);
  if (peaks_.capacity() * sizeof(PeakPoint) > ScratchKept) PeakArray().swap(peaks_);
}

std::size_t XmlSpectrumReader::scratchCapacity() const {
  return buffer_.capacity() + scratch_.decoder.capacity() + scratch_.values.capacity() * sizeof(double) +
         peaks_.capacity() * sizeof(PeakPoint);
}

// Fills just the values the spectrum does not state. The flags come from meta_, so the caller must
// have loaded this index.
void XmlSpectrumReader::computeHeader(std::int64_t index, ScanHeader& header) {
  bool hasTic = meta_.hasTotalIonCurrent, hasBase = meta_.hasBasePeak;
  decodeCached(index, peaks_);
  headerFromPeaks(hasTic, hasBase, peaks_, header);
  trimScratch();
}

// Takes the first scan window found in the first 64 spectra. Failing that, it uses the highest m/z
// the first spectrum states, or else the highest among its decoded peaks. If spectrum 3 is the
// first with a window and it ends at 2000, the answer is 2000 whatever the first spectrum holds. A
// file without spectra gives 0.
double XmlSpectrumReader::upperMassLimit() {
  checkOpen();
  if (upperMassKnown_) return upperMass_;
  double firstHighest = 0.0;
  std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(offsets_.size()), UpperMassLookAhead);
  for (std::int64_t index = 0; index < count; ++index) {
    const SpectrumMeta& meta = load(index);
    if (meta.windowUpper > 0.0) {
      upperMass_ = meta.windowUpper;
      upperMassKnown_ = true;
      return upperMass_;
    }
    // The fallback comes from the first spectrum alone; later ones are searched for a window
    // without their peaks being decoded.
    if (index > 0) continue;
    firstHighest = meta.highestObserved;
    if (firstHighest <= 0.0) {
      decodeCached(index, peaks_);
      for (const PeakPoint& p : peaks_) firstHighest = std::max(firstHighest, p.mz);
    }
  }
  upperMass_ = firstHighest;
  upperMassKnown_ = true;
  return upperMass_;
}

// Leaves the values in scratch.values, so they must be used before the next array is decoded. It
// works on the caller's scratch and leaves the reader's own alone, as XmlEncodedPeaks on other
// threads requires.
void XmlSpectrumReader::decodeArray(std::string_view base64, const ArrayEncoding& encoding, std::size_t count,
                                    DecodeScratch& scratch, int scan) const {
  std::string cause = scratch.decoder.decode(base64, encoding, count, scratch.values);
  // The decoder returns an empty text on success. The base64 must lie within scratch.arraysText
  // for its address to be turned into a file position.
  if (!cause.empty()) failAt(ReaderError::BadData, scan, cause, scratch.fileOffset(base64.data()));
}

}  // namespace quillon
