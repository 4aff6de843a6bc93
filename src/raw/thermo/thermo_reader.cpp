/*
 * Opens a RAW file, checks that its streams meet where the headers say, and then serves single
 * scans by number. Opening runs in a fixed order (layout, run header, metadata, index, events,
 * trailer), since each step uses addresses or counts found by the ones before it, and any failure
 * closes the file again. Afterwards a lookup goes through find, which keeps one block of index
 * entries in memory. The event, trailer record, filter line and decoded packet are each kept for
 * one scan, with scan number 0 marking an empty slot. Nearly all reads share window_, so a cursor
 * must be finished with before another one on that buffer starts reading.
 */
#include "raw/thermo/thermo_reader.h"

#include <cmath>

#include <algorithm>

#include "raw/thermo_raw_reader.h"

namespace quillon::thermo {
namespace {

// The fields up to the low and high m/z take 72 bytes, and version 64 adds a u64 offset to make
// 80. The last 8 of the 88 bytes in later versions are passed over by the seek that ends
// readIndexEntry.
std::size_t indexEntrySize(std::uint32_t version) {
  if (version < 64) return 72;
  return version == 64 ? 80 : 88;
}

constexpr std::uint64_t kTrailingZeroBytes = 4;
constexpr std::size_t kIndexBlock = 1024;  // entries read at once
// A larger step keeps fewer offsets but means more reading per random access: with 64, at most 63
// events are parsed before the wanted one.
constexpr std::size_t kEventMark = 64;     // events between two kept offsets

}  // namespace

// Cursors made here all share window_, so two of them must not be read in turns. Code that needs a
// second one at the same time builds it on indexWindow_.
Cursor ThermoRawReader::cursor(std::uint64_t begin, std::uint64_t end, std::string_view what,
                               std::size_t window) {
  return Cursor(src_, ctx_, begin, end, what, window_, window);
}

int ThermoRawReader::openFile(const std::string& path) {
  closeFile();
  return openSource(fileSource(path));
}

int ThermoRawReader::openSource(std::unique_ptr<raw::ByteSource> source) {
  closeFile();
  clearNotices();
  // The path is taken before the source is moved away on the next line. The version stays 0 in
  // messages until it is read from the file.
  ctx_ = Context{source->path(), 0};
  src_.open(std::move(source));
  try {
    layout_ = readFileLayout(src_, ctx_, window_);
    Cursor cur = cursor(layout_.runHeaderAddr, src_.size(), "run header", 64 * 1024);
    rh_ = readRunHeader(cur, ctx_.version);
    // Packets lie between the file's info block and the run header. readIndex depends on this
    // check when it subtracts the data address from the header's address.
    if (rh_.dataAddr < layout_.infoEnd || rh_.dataAddr > rh_.address)
      fail(ReaderError::BadData, ctx_, 0,
           "data address " + std::to_string(rh_.dataAddr) + " lies outside the file's data area");
    // Goes on with the cursor that readRunHeader left at the header's end.
    meta_ = readRunMetadata(cur, rh_, ctx_.version);
    readIndex();
    readEvents();
    checkTrailer();
    // Scan numbers are handed out as int, so the largest last scan accepted is 2147483646.
    if (rh_.scanCount() > 0 && rh_.lastScan >= 0x7FFFFFFFu)
      fail(ReaderError::Unsupported, ctx_, 0,
           "last scan number " + std::to_string(rh_.lastScan) + " is too large");
    // With 0 here, find rejects every scan number of an empty run.
    lastScan_ = rh_.scanCount() == 0 ? 0 : rh_.lastScan;
  } catch (...) {
    closeFile();
    throw;
  }
  // Set only after all checks have passed, so the lookups by scan number can rely on a consistent
  // index.
  open_ = true;
  return 0;
}

// One index entry: packet offset (u32 relative to the data address; a u64 at +72
// from version 64), ordinal, event and segment, next ordinal, packet type and
// size, then RT, TIC, base-peak intensity and m/z, and the scan's low and high m/z.
// Files that keep no per-scan events store 0 as every ordinal; the next ordinal
// still counts on.
void ThermoRawReader::readIndexEntry(Cursor& cur, std::uint32_t ordinal, IndexEntry& e) {
  const std::uint64_t at = cur.pos();
  e.offset = cur.u32();
  const std::uint32_t stored = cur.u32();
  e.event = cur.u16();
  e.segment = cur.u16();
  const std::uint32_t next = cur.u32();
  // Entry 5 passes with ordinal 5, or with ordinal 0 when its next ordinal is 6. Anything else
  // means the entry size or the index address is off.
  if (stored != ordinal && (stored != 0 || next != ordinal + 1))
    cur.bad("index entry " + std::to_string(ordinal) + " carries another ordinal");
  e.type = static_cast<std::uint16_t>(cur.u32() & 0xFFFF);
  e.size = cur.u32();
  e.rt = cur.f64();
  e.tic = cur.f64();
  e.basePeakIntensity = cur.f64();
  e.basePeakMz = cur.f64();
  cur.skip(16);
  // The cursor stands at +72 here, behind the two m/z values just skipped, and the wide offset
  // replaces the u32 one.
  if (ctx_.version >= 64) e.offset = cur.u64();
  cur.seek(at + indexEntrySize(ctx_.version));
}

// Bytes the entry's packet takes at its offset: triple-quadrupole sizes count
// range records, the scan's data lying in front of them.
std::uint64_t ThermoRawReader::storedBytes(const IndexEntry& e) {
  return isTsqPacket(e.type) ? e.size * kTsqRecordSize : e.size;
}

// Checks every entry once at opening, so that later lookups need no range checks on packets. The
// packets together must also end exactly at the run header, which shows that sizes and offsets
// were understood.
void ThermoRawReader::readIndex() {
  const std::uint32_t n = rh_.scanCount();
  const std::uint64_t dataSize = rh_.address - rh_.dataAddr;
  Cursor cur = cursor(rh_.indexAddr, src_.size(), "scan index");
  if (std::uint64_t(n) * indexEntrySize(ctx_.version) > cur.remaining())
    cur.bad("the index of " + std::to_string(n) + " scans does not fit in the file");
  std::uint64_t lastEnd = 0;
  IndexEntry e;
  for (std::uint32_t i = 0; i < n; ++i) {
    readIndexEntry(cur, i, e);
    const std::uint64_t bytes = storedBytes(e);
    // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that
    // could overflow. With 1000 bytes of data, offset 900 and size 200, 200 is more than the 100
    // left and the entry fails.
    if (e.offset > dataSize || bytes > dataSize - e.offset)
      fail(ReaderError::BadData, ctx_, int(rh_.firstScan + i),
           "packet at data offset " + std::to_string(e.offset) + " (" + std::to_string(bytes) +
               " bytes) lies outside the data area of " + std::to_string(dataSize) + " bytes");
    // The furthest end counts, not the last entry's, so packets need not be stored in scan order.
    // Without scans it stays 0 and the data area must be empty.
    lastEnd = std::max(lastEnd, e.offset + bytes);
  }
  if (lastEnd != dataSize)
    anchorFailed(ctx_, "the last scan packet", rh_.dataAddr + lastEnd, "the run header", rh_.address);
  if (cur.pos() != rh_.eventsAddr)
    anchorFailed(ctx_, "the scan index", cur.pos(), "the scan events", rh_.eventsAddr);
}

// Parses every stored event once, which proves that the stream ends at the trailer and collects
// the offsets that eventOffset starts from. Events have no fixed size, so an offset cannot be
// computed from the ordinal.
void ThermoRawReader::readEvents() {
  const std::uint32_t n = rh_.scanCount();
  Cursor cur = cursor(rh_.eventsAddr, src_.size(), "scan events");
  if (n > 0 || rh_.eventsAddr != rh_.trailerAddr) cur.skip(4);  // an aborted run leaves the stream empty
  // Either there is one event per scan or there are none at all; a partial set could not be
  // matched to scans.
  if (rh_.eventCount != 0 && rh_.eventCount != n)
    fail(ReaderError::BadData, ctx_, 0,
         "the run header counts " + std::to_string(rh_.eventCount) + " scan events for " + std::to_string(n) +
             " scans");
  eventMarks_.clear();
  for (std::uint32_t i = 0; i < rh_.eventCount; ++i) {
    // Ordinals 0, 64, 128 and so on are kept, so mark k belongs to ordinal 64 * k.
    if (i % kEventMark == 0) eventMarks_.push_back(cur.pos());
    cur.setScan(int(rh_.firstScan + i));
    readScanEvent(cur, ctx_.version, event_);
  }
  if (cur.pos() != rh_.trailerAddr)
    anchorFailed(ctx_, "the scan events", cur.pos(), "the trailer extra", rh_.trailerAddr);
  if (rh_.eventCount == 0) {  // events come from the templates named by the index
    Cursor index(src_, ctx_, rh_.indexAddr, rh_.eventsAddr, "scan index", indexWindow_);
    IndexEntry e;
    for (std::uint32_t i = 0; i < n; ++i) {
      readIndexEntry(index, i, e);
      // scanEvent indexes the templates without a check of its own and depends on this one.
      if (e.segment >= meta_.templates.size() || e.event >= meta_.templates[e.segment].size())
        fail(ReaderError::BadData, ctx_, int(rh_.firstScan + i),
             "no stored scan event and no event template " + std::to_string(e.segment) + "/" +
                 std::to_string(e.event));
    }
  }
}

// The records have a fixed size, so comparing the computed end with the file size is enough and
// none of them is read here. A count of 0 is accepted and makes trailerValue return 0.
void ThermoRawReader::checkTrailer() {
  const std::uint32_t n = rh_.scanCount();
  if (rh_.trailerCount != 0 && rh_.trailerCount != n)
    fail(ReaderError::BadData, ctx_, 0,
         "the run header counts " + std::to_string(rh_.trailerCount) + " trailer-extra records for " +
             std::to_string(n) + " scans");
  const std::uint64_t end = rh_.trailerAddr + std::uint64_t(rh_.trailerCount) * meta_.trailer.recordSize;
  const bool exact = layout_.controllers == 1;  // other controllers' data follow the MS records
  if (end > src_.size() || (exact && end + kTrailingZeroBytes != src_.size()))
    anchorFailed(ctx_, "the trailer extra", end, "the end of the file less 4 bytes",
                 src_.size() - kTrailingZeroBytes);
}

void ThermoRawReader::selectStream(int, int) {}

int ThermoRawReader::scanCount() {
  if (!open_) throw ReaderError(ReaderError::NotOpen, "no RAW file is open");
  return static_cast<int>(lastScan_);
}

double ThermoRawReader::creationDate() {
  // Called only because it throws when no file is open.
  scanCount();
  return oleDate(layout_.date);
}

double ThermoRawReader::upperMassLimit() {
  scanCount();
  return rh_.highMz;
}

// Scans are numbered as the run header numbers them (first scan + ordinal); numbers
// below the first scan read as empty scans, so outputs keep the instrument's numbers.
const ThermoRawReader::IndexEntry* ThermoRawReader::find(int scan) {
  if (!open_) throw ReaderError(ReaderError::NotOpen, "no RAW file is open");
  const int count = static_cast<int>(lastScan_);
  if (scan < 1 || scan > count)
    fail(ReaderError::BadScan, ctx_, 0,
         "scan " + std::to_string(scan) + " is out of range 1.." + std::to_string(count));
  if (std::uint32_t(scan) < rh_.firstScan) return nullptr;
  const std::size_t o = ordinal(scan);
  // The first test keeps the subtraction in the second from wrapping. An empty block fails the
  // second test and is loaded.
  if (o < indexBlockFirst_ || o - indexBlockFirst_ >= indexBlock_.size()) loadIndexBlock(o);
  return &indexBlock_[o - indexBlockFirst_];
}

// The block holding `ordinal`; its entries were checked when the file was opened.
void ThermoRawReader::loadIndexBlock(std::size_t ordinal) {
  // Ordinal 2500 gives a block starting at 2048; in a file of 3000 scans that block holds
  // min(1024, 952) = 952 entries.
  const std::size_t first = ordinal - ordinal % kIndexBlock;
  const std::size_t n = std::min<std::size_t>(kIndexBlock, rh_.scanCount() - first);
  const std::uint64_t size = indexEntrySize(ctx_.version);
  indexBlock_.clear();
  const std::uint64_t begin = rh_.indexAddr + first * size;
  // The window is as large as the block, and it is indexWindow_, so loading a block leaves the
  // bytes of a cursor on window_ untouched.
  Cursor cur(src_, ctx_, begin, begin + n * size, "scan index", indexWindow_, std::size_t(n * size));
  indexBlock_.resize(n);
  for (std::size_t i = 0; i < n; ++i) readIndexEntry(cur, std::uint32_t(first + i), indexBlock_[i]);
  indexBlockFirst_ = first;
}

// From the nearest kept offset (or the event after the one read last), reading the events between.
std::uint64_t ThermoRawReader::eventOffset(std::size_t ordinal) {
  std::size_t at = ordinal - ordinal % kEventMark;
  std::uint64_t offset = eventMarks_[at / kEventMark];
  if (nextEvent_ > at && nextEvent_ <= ordinal) at = nextEvent_, offset = nextEventOffset_;
  if (at == ordinal) return offset;
  Cursor cur = cursor(offset, rh_.trailerAddr, "scan event", 64 * 1024);
  for (; at < ordinal; ++at) {
    cur.setScan(int(rh_.firstScan + at));
    readScanEvent(cur, ctx_.version, event_);
  }
  eventScan_ = 0;  // event_ now holds another scan's event
  return cur.pos();
}

// Needs a scan at or after the first one, as the unsigned subtraction would wrap otherwise;
// callers make sure with find.
std::size_t ThermoRawReader::ordinal(int scan) const {
  return std::size_t(std::uint32_t(scan) - rh_.firstScan);
}

double ThermoRawReader::retentionTime(int scan) {
  const IndexEntry* e = find(scan);
  return e ? e->rt : 0.0;
}

ScanHeader ThermoRawReader::scanHeader(int scan) {
  const IndexEntry* e = find(scan);
  if (e == nullptr) return {};
  return {e->tic, e->basePeakMz, e->basePeakIntensity};
}

// The event comes from the templates when the file stores none per scan, and otherwise from
// event_. A reference to event_ changes its contents as soon as another scan's event is read, so
// callers must finish with it first.
const ScanEvent& ThermoRawReader::scanEvent(int scan) {
  const IndexEntry* e = find(scan);
  if (e == nullptr) fail(ReaderError::BadScan, ctx_, scan, "the file holds no scan with this number");
  if (rh_.eventCount == 0) return meta_.templates[e->segment][e->event];
  if (eventScan_ != scan) {
    // Cleared before reading, so a failure halfway cannot leave a partly filled event marked as
    // this scan's.
    eventScan_ = 0;
    const std::size_t o = ordinal(scan);
    // eventOffset runs, and its own cursor on window_ is gone, before this cursor reads anything.
    Cursor cur = cursor(eventOffset(o), rh_.trailerAddr, "scan event", 4096);
    cur.setScan(scan);
    readScanEvent(cur, ctx_.version, event_);
    nextEvent_ = o + 1;
    nextEventOffset_ = cur.pos();
    eventScan_ = scan;
  }
  return event_;
}

std::string ThermoRawReader::scanFilter(int scan) {
  // Comes before the kept line is returned, so a closed file or a bad number still throws.
  if (find(scan) == nullptr) return {};
  if (filterScan_ == scan) return filter_;
  filterScan_ = 0;
  const ScanEvent& event = scanEvent(scan);
  FilterSettings settings;
  settings.decimals = int(rh_.decimals);
  if (rh_.decimals < 2 || rh_.decimals > 4) {  // only 2, 3 and 4 were seen
    settings.decimals = 2;
    noticeUnverified({"filter-line decimals value " + std::to_string(rh_.decimals), "2 decimals"}, scan);
  }
  // The event holds no compensation voltage that could be verified; the trailer names it.
  if (trailerValue(scan, "FAIMS Voltage On:") == 1.0)
    settings.compensationVoltage = trailerValue(scan, "FAIMS CV:");
  // Composing clears unverified_ and fills it with this scan's codes. The line is marked as kept
  // only after the notices are out, so a failure on the way makes the next call compose it again.
  filter_ = composeFilterLine(event, ctx_.version, settings, unverified_);
  for (const UnverifiedCode& code : unverified_) noticeUnverified(code, scan);
  filterScan_ = scan;
  return filter_;
}

// Gives 0 for scans before the first one; for MS1, parent-ion and neutral-loss scans the event
// supplies 0 as the precursor.
double ThermoRawReader::isolationMz(int scan) {
  if (find(scan) == nullptr) return 0.0;
  return isolationMzOr0(lastStagePrecursorMz(scanEvent(scan)));
}

std::string ThermoRawReader::nativeId(int scan) {
  if (find(scan) == nullptr) return {};
  return "controllerType=0 controllerNumber=1 scan=" + std::to_string(scan);
}

// Fills a record that the caller may reuse, so the fields are reset before anything can fail or
// return early. The peaks callback is asked after the other values are in place and can decide by
// them. The packet is decoded only if peaks are wanted, so an unsupported packet type does not
// stop a caller who asks for none.
void ThermoRawReader::readRecord(int scan, ScanRecord& out, PeaksWanted peaks, bool details) {
  const IndexEntry* found = find(scan);
  ScanDetails& d = out.details;
  d = ScanDetails();
  out.retentionTime = out.isolationMz = out.monoisotopicMz = out.chargeState = 0.0;
  out.conversionA = out.conversionB = 0.0;
  out.declaredPeaks = 0;
  out.undecoded = false;
  out.peaks.clear();
  if (found == nullptr) {  // before the first scan: an empty one
    if (details) completeDetails(out);
    // The callback runs for an empty scan too, but its answer changes nothing as there are no
    // peaks to copy.
    peaks(out);
    return;
  }
  // Copied because the pointer from find does not outlive a change of index block.
  const IndexEntry entry = *found;
  out.retentionTime = entry.rt;
  d.filterLine = scanFilter(scan);
  readScanValues(scan, out);
  d.header = {entry.tic, entry.basePeakMz, entry.basePeakIntensity};
  if (details) {
    completeDetails(out);
    addEventDetails(scan, entry.type, out);
  }
  if (peaks(out) == RecordPeaks::None) return;
  const PeakArray& held = packetPeaks(scan).peaks();
  out.peaks.assign(held.begin(), held.end());
}

// Runs after completeDetails and refines the precursors already in the record; it adds none.
// Reactions beyond that number are ignored, and precursors beyond the reactions keep their values.
void ThermoRawReader::addEventDetails(int scan, std::uint16_t packetType, ScanRecord& out) {
  ScanDetails& d = out.details;
  d.profile = isProfilePacket(packetType);
  if (d.hasCompensationVoltage) d.compensationVoltage = trailerValue(scan, "FAIMS CV:");
  const ScanEvent& event = scanEvent(scan);
  // Reactions run first stage to last; a stage activated twice has two of the same m/z.
  std::size_t stage = 0;
  // Reactions at 797.17, 797.17 and 400.5 fill two precursors, 797.17 and 400.5.
  for (std::size_t r = 0; r < event.reactions.size() && stage < d.precursors.size(); ++r) {
    const Reaction& reaction = event.reactions[r];
    if (r > 0 && reaction.precursorMz == event.reactions[r - 1].precursorMz) continue;
    PrecursorDetails& p = d.precursors[stage++];
    // The stage was already counted above, so an unusable m/z leaves that precursor as it was and
    // later stages keep their places. The negated test also catches NaN.
    if (!(reaction.precursorMz > 0.0) || !std::isfinite(reaction.precursorMz)) continue;
    p.isolationMz = reaction.precursorMz;
    // Files before version 66 store half the isolation width (small.RAW, v57, and
    // BSA_min_23.raw, v64: 1.0 where the method and the reference conversions
    // give a width of 2.0); version 66 stores the whole width.
    const double half = ctx_.version >= 66 ? reaction.width / 2 : reaction.width;
    // A width of 2.0 in version 66 and a stored 1.0 in version 64 both give offsets of 1.0 on each
    // side.
    if (half > 0.0 && std::isfinite(half)) p.lowerOffset = p.upperOffset = half;
  }
  // Comes after the loop so that the record's own isolation m/z wins over the last reaction's.
  if (!d.precursors.empty() && out.isolationMz > 0.0) d.precursors.back().isolationMz = out.isolationMz;
}

// One notice per code and file, naming the first scan that carries it.
void ThermoRawReader::noticeUnverified(const UnverifiedCode& code, int scan) {
  // The code number is part of the text compared, so two unknown analyzer codes give two notices.
  if (std::find(noticed_.begin(), noticed_.end(), code.what) != noticed_.end()) return;
  noticed_.push_back(code.what);
  addNotice(ctx_.path + ": RAW version " + std::to_string(ctx_.version) + ": " + code.what +
            " has no verified filter-line form; its scans (first: scan " + std::to_string(scan) +
            ") show \"" + code.shownAs + "\" in its place");
}

// A result of 0 can mean a stored zero, a label the file lacks, a field of size 0, no trailer
// records or a scan before the first. A caller that must tell these apart needs another test. The
// find call also keeps ordinal from wrapping in trailerRecord.
double ThermoRawReader::trailerValue(int scan, std::string_view label) {
  const GenericField* field = meta_.trailer.find(label);
  if (find(scan) == nullptr || field == nullptr || rh_.trailerCount == 0 || field->size == 0) return 0.0;
  return genericValue(*field, trailerRecord(scan) + field->offset);
}

// Several labels of one scan cost one read. The pointer holds the record only until another scan's
// is loaded into the same buffer.
const unsigned char* ThermoRawReader::trailerRecord(int scan) {
  if (trailerScan_ != scan) {
    trailerScan_ = 0;
    const std::uint32_t size = meta_.trailer.recordSize;
    trailer_.resize(size);
    src_.readAt(ctx_, rh_.trailerAddr + ordinal(scan) * size, size, trailer_.data(), "trailer extra");
    trailerScan_ = scan;
  }
  return trailer_.data();
}

// Decodes a scan's packet, or returns the one kept from the last call. The reference shows another
// scan's peaks after the next decode, which is why peakList and readRecord copy them.
const PacketPeaks& ThermoRawReader::packetPeaks(int scan) {
  const IndexEntry* found = find(scan);
  if (packetScan_ == scan) return packet_;
  packetScan_ = 0;
  if (found == nullptr) {
    packet_ = PacketPeaks{};
    packetScan_ = scan;
    return packet_;
  }
  // Stays valid through the scanEvent call below, which looks up the same scan and so loads no
  // other index block.
  const IndexEntry& e = *found;
  if (!isDecodablePacket(e.type))
    fail(ReaderError::Unsupported, ctx_, scan,
         "packet type " + std::to_string(e.type) + " (" + packetTypeName(e.type) + ") is not supported");
  const std::uint64_t at = rh_.dataAddr + e.offset;
  // The entry's offset points at the range table, and the table says where the data in front of it
  // begin. The table must therefore be read first, and the data run from dataStart up to the
  // table.
  if (isTsqPacket(e.type)) {
    std::uint64_t dataStart = 0;
    {
      // The inner block ends this cursor before the data cursor takes over window_.
      Cursor records = cursor(at, at + storedBytes(e), "mass-range table", 64 * 1024);
      records.setScan(scan);
      dataStart = rh_.dataAddr + readTsqRanges(records, tsqRanges_);
    }
    // Otherwise the cursor below would get a begin past its end.
    if (dataStart > at)
      fail(ReaderError::BadData, ctx_, scan,
           "scan data at byte " + std::to_string(dataStart) + " begin after the mass-range table at byte " +
               std::to_string(at));
    Cursor cur = cursor(dataStart, at, "scan packet");
    cur.setScan(scan);
    decodeTsqData(cur, e.type, tsqRanges_, packet_);
  } else {
    // Fetched before the packet cursor exists, because scanEvent may read through window_ and
    // would replace the bytes under that cursor.
    const std::vector<double>& coefficients = scanEvent(scan).coefficients;
    Cursor cur = cursor(at, at + e.size, "scan packet");
    cur.setScan(scan);
    decodePacket(cur, e.type, coefficients, packet_);
  }
  packetScan_ = scan;
  return packet_;
}

void ThermoRawReader::peakList(int scan, PeakArray& out) {
  const PeakArray& peaks = packetPeaks(scan).peaks();
  out.assign(peaks.begin(), peaks.end());
}

// Decided from the packet type in the index, without decoding the packet.
bool ThermoRawReader::scanIsProfile(int scan) {
  const IndexEntry* e = find(scan);
  return e != nullptr && isProfilePacket(e->type);
}

// Runs before every open and after a failed one, so it has to work on a reader that is already
// closed. The kept scan numbers must go back to 0, or scan 5 of the next file would be answered
// with scan 5 of this one; nextEvent_ is reset for the same reason, as eventOffset would start
// from an old offset.
void ThermoRawReader::closeFile() {
  src_.close();
  open_ = false;
  lastScan_ = 0;
  indexBlock_.clear();
  indexBlockFirst_ = 0;
  eventMarks_.clear();
  nextEvent_ = 0;
  nextEventOffset_ = 0;
  meta_ = RunMetadata{};
  eventScan_ = 0;
  packetScan_ = 0;
  trailerScan_ = 0;
  filterScan_ = 0;
  noticed_.clear();
}

}  // namespace quillon::thermo

namespace quillon {

std::unique_ptr<RawFileReader> makeThermoRawReader() { return std::make_unique<thermo::ThermoRawReader>(); }

// Takes over the source and returns an open reader; if opening throws, the reader is destroyed and
// the exception reaches the caller.
std::unique_ptr<RawFileReader> openThermoRawSource(std::unique_ptr<raw::ByteSource> source) {
  auto reader = std::make_unique<thermo::ThermoRawReader>();
  reader->openSource(std::move(source));
  return reader;
}

bool looksLikeThermoRaw(const unsigned char* first, std::size_t n) {
  return thermo::hasFinniganMagic(first, n);
}

}  // namespace quillon
