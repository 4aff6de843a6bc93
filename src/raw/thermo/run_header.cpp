/*
 * Reads the run header, then walks the streams behind it and uses the addresses in that header to
 * prove that the walk stayed in step. readRunHeader leaves its cursor at the header's end and
 * readRunMetadata must go on from there with the same cursor, because streams such as the event
 * templates are reached only by reading everything before them. A wrong length in one stream
 * therefore shows as a mismatch at the next known address and fails with BadData.
 */
#include "raw/thermo/run_header.h"

#include <algorithm>
#include <string>

namespace quillon::thermo {
namespace {

// Offsets from the header's first byte, added to rh.address before each seek.
constexpr std::uint64_t kSampleInfoAddresses = 28;
constexpr std::uint64_t kMzAndTimes = 48;
constexpr std::uint64_t kTrailerBlock = 7368;
constexpr std::uint64_t kWideAddresses = 7408;
constexpr std::uint64_t kWideOwnAddress = 7472;

// From version 64 the header runs on past byte 7408 with the 64-bit addresses.
std::uint64_t runHeaderSize(std::uint32_t version) { return version >= 64 ? 7576 : 7408; }

void readAddresses(Cursor& cur, RunHeader& rh, std::uint32_t version) {
  const std::uint64_t a = rh.address;
  cur.seek(a + kSampleInfoAddresses);
  rh.indexAddr = cur.u32();
  rh.dataAddr = cur.u32();
  rh.statusAddr = cur.u32();
  rh.errorAddr = cur.u32();
  cur.seek(a + kTrailerBlock);
  rh.eventsAddr = cur.u32();
  rh.trailerAddr = cur.u32();
  rh.eventCount = cur.u32();
  rh.trailerCount = cur.u32();
  rh.segmentCount = cur.u32();
  cur.skip(8);
  // From version 64 the 64-bit value read below replaces this one before the comparison.
  std::uint64_t own = cur.u32();
  cur.skip(4);
  rh.decimals = cur.u32();
  if (version >= 64) {  // 64-bit copies of the addresses; the 32-bit ones may be 0
    cur.seek(a + kWideAddresses);
    rh.indexAddr = cur.u64();
    rh.dataAddr = cur.u64();
    rh.statusAddr = cur.u64();
    rh.errorAddr = cur.u64();
    cur.skip(8);
    rh.eventsAddr = cur.u64();
    rh.trailerAddr = cur.u64();
    cur.seek(a + kWideOwnAddress);
    own = cur.u64();
  }
  if (own != a)
    fail(ReaderError::BadData, cur.context(), 0, "run header names its own address as " + std::to_string(own), a);
}

// The instrument's name ("MA10516" on an Exploris, "TSQ" on a TSQ Vantage; the
// model again on older instruments), its model ("Orbitrap Exploris 480"), a third
// name when the third u32 says so, then serial, software version and 4 more.
void readInstrumentId(Cursor& cur, RunMetadata& meta) {
  cur.skip(8);
  const std::uint32_t thirdModel = cur.u32();
  const std::string name = cur.pstr();
  meta.model = cur.pstr();
  // An empty model takes the name, so the next line finds the two equal and leaves meta.name
  // empty.
  if (meta.model.empty()) meta.model = name;
  if (name != meta.model) meta.name = name;
  if (thirdModel > 0) cur.skipPstr();
  meta.serial = cur.pstr();
  meta.software = cur.pstr();
  for (int i = 0; i < 4; ++i) cur.skipPstr();
}

void expectAt(Cursor& cur, const char* stream, const char* next, std::uint64_t starts) {
  if (cur.pos() != starts) anchorFailed(cur.context(), stream, cur.pos(), next, starts);
}

// An entry is 4 bytes and a counted string, so its length is known only by reading it; the log
// cannot be skipped in one step as the status log is.
void skipErrorLog(Cursor& cur, std::uint32_t count) {
  cur.skip(4);
  for (std::uint32_t i = 0; i < count; ++i) {
    cur.skip(4);
    cur.skipPstr();
  }
}

std::vector<std::vector<ScanEvent>> readTemplates(Cursor& cur, std::uint32_t version) {
  // An event takes at least its preamble and three u32 counts, 136 + 12 = 148 bytes in version 66.
  // Each count is checked against such a minimum before it sizes a vector.
  const std::uint64_t minEvent = eventPreambleSize(version) + 12;
  const std::uint32_t segments = cur.count(4, "template segment");
  std::vector<std::vector<ScanEvent>> templates(segments);
  for (auto& segment : templates) {
    segment.resize(cur.count(minEvent, "event template"));
    for (auto& e : segment) readScanEvent(cur, version, e);
  }
  return templates;
}

}  // namespace

void anchorFailed(const Context& ctx, const char* stream, std::uint64_t ends, const char* next,
                  std::uint64_t starts) {
  fail(ReaderError::BadData, ctx, 0,
       std::string("structure check failed: ") + stream + " ends at byte " + std::to_string(ends) + " but " +
           next + " starts at byte " + std::to_string(starts));
}

RunHeader readRunHeader(Cursor& cur, std::uint32_t version) {
  RunHeader rh;
  rh.address = cur.pos();
  cur.skip(runHeaderSize(version));  // the whole header must lie inside the file
  rh.end = cur.pos();
  cur.seek(rh.address + 8);
  rh.firstScan = cur.u32();
  rh.lastScan = cur.u32();
  rh.statusCount = cur.u32();
  rh.errorCount = cur.u32();
  cur.seek(rh.address + kMzAndTimes + 8);
  rh.lowMz = cur.f64();
  rh.highMz = cur.f64();
  readAddresses(cur, rh, version);
  // 0..0 is the empty run and passes; 0..5 and 7..3 fail. scanCount relies on this, as its
  // subtraction would wrap for a reversed range.
  if (rh.firstScan > rh.lastScan || (rh.firstScan == 0 && rh.lastScan != 0))
    fail(ReaderError::BadData, cur.context(), 0,
         "run header scan range " + std::to_string(rh.firstScan) + ".." + std::to_string(rh.lastScan) +
             " is not valid");
  cur.seek(rh.end);
  return rh;
}

RunMetadata readRunMetadata(Cursor& cur, const RunHeader& rh, std::uint32_t version) {
  RunMetadata meta;
  readInstrumentId(cur, meta);
  const GenericHeader status = readGenericHeader(cur, "status log");
  expectAt(cur, "the status-log header", "the status log", rh.statusAddr);
  // Each record has 4 bytes in front of its fields, so 3 records of 100 bytes take 312. The
  // product is formed in 64 bits because a 32-bit one could wrap.
  cur.skip((4 + std::uint64_t(status.recordSize)) * rh.statusCount);
  expectAt(cur, "the status log", "the error log", rh.errorAddr);
  skipErrorLog(cur, rh.errorCount);
  meta.templates = readTemplates(cur, version);
  meta.trailer = readGenericHeader(cur, "trailer extra");
  if (rh.scanCount() == 0 && cur.pos() == rh.indexAddr) return meta;  // an aborted run stores no tune data
  const GenericHeader tune = readGenericHeader(cur, "tune data");
  // Without template segments one tune record is still expected.
  const std::uint64_t tuneRecords = std::max<std::size_t>(meta.templates.size(), 1);  // one per segment
  cur.skip(tuneRecords * tune.recordSize);
  expectAt(cur, "the tune data", "the scan index", rh.indexAddr);
  return meta;
}

}  // namespace quillon::thermo
