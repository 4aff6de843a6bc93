/*
 * Builds RAW files of version 66 from scans, events and trailer fields held in memory.
 * SynthRawStream sends its sink a zeroed placeholder for the head and then each scan packet, while
 * index entries, per-scan events and trailer records gather in its state. After the last scan,
 * finish() turns these into the tail, fills addresses and checksum into the head and returns both;
 * the caller must append the tail and write the head over the placeholder. buildRaw does so in a
 * byte vector and writeRawFile in a file on disk. Separately, reseal renews the checksum of a
 * finished file.
 */
#include "thermo_synthetic.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace quillon::test {
namespace {

constexpr std::size_t kChecksumOffset = 0x94;
constexpr std::size_t kInfoPreamble = 1856;
constexpr std::size_t kRunHeaderSize = 7576;
constexpr std::size_t kIndexEntry = 88;
constexpr std::uint16_t kTsqCentroid = 24;
constexpr std::uint16_t kTsqProfile = 16;
constexpr std::uint16_t kFtProfile = 21;

// Bytes of one stretch of the file that starts at `base`; positions are the file's.
class Writer {
 public:
  explicit Writer(std::size_t base = 0) : base_(base) {}
  std::vector<unsigned char> bytes;

  std::size_t pos() const { return base_ + bytes.size(); }
  void raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void zeros(std::size_t n) { bytes.resize(bytes.size() + n, 0); }
  void u8(std::uint8_t v) { bytes.push_back(v); }
  void u16(std::uint16_t v) { raw(&v, 2); }
  void u32(std::uint32_t v) { raw(&v, 4); }
  void u64(std::uint64_t v) { raw(&v, 8); }
  void f32(float v) { raw(&v, 4); }
  void f64(double v) { raw(&v, 8); }
  // Writes the character count, then one 16-bit unit per char: "TSQ" takes 4 + 6 bytes. Going
  // through unsigned char keeps a char above 0x7F from being sign-extended.
  void pstr(std::string_view s) {
    u32(std::uint32_t(s.size()));
    for (char c : s) u16(static_cast<unsigned char>(c));
  }
  // The position is one in the file, not in the buffer, hence the subtraction of base_. The bytes
  // must have been written already; nothing checks the range, here or in the three methods below.
  void put32(std::size_t at, std::uint32_t v) { std::memcpy(bytes.data() + at - base_, &v, 4); }
  void put64(std::size_t at, std::uint64_t v) { std::memcpy(bytes.data() + at - base_, &v, 8); }
  void put16(std::size_t at, std::uint16_t v) { std::memcpy(bytes.data() + at - base_, &v, 2); }
  void putF64(std::size_t at, double v) { std::memcpy(bytes.data() + at - base_, &v, 8); }
  // Starts a new stretch at `base`, keeping the buffer's capacity.
  void restart(std::size_t base) {
    base_ = base;
    bytes.clear();
  }

 private:
  std::size_t base_;
};

void fileHeader(Writer& w) {
  w.u16(0xA101);
  for (char c : std::string_view("Finnigan")) w.u16(static_cast<unsigned char>(c));
  w.u16(0);
  // Works on a Writer that starts at file position 0: 2 + 16 + 2 bytes are written so far, so 1336
  // zeros follow to make the header 1356 bytes long.
  w.zeros(1356 - w.pos());
  w.put32(32, 0x80000);
  w.put32(36, 66);
  w.put64(40, 131327712000000000ULL);  // audit time 2017-03-29 12:00 UTC
}

// Hands back the positions of two address fields, because the run header's address is known only
// once all scans have been written; finish() fills them in.
void seqRowAsInfoAndFileInfo(Writer& w, std::size_t& dataAddrAt, std::size_t& runHeaderAt) {
  w.zeros(64);  // injection block
  for (int i = 0; i < 16; ++i) w.pstr("");
  w.u32(0);
  for (int i = 0; i < 15; ++i) w.pstr("");
  w.zeros(24);  // ASInfo
  w.pstr("");
  const std::size_t info = w.pos();
  w.zeros(kInfoPreamble);
  const std::uint16_t date[8] = {2017, 3, 3, 29, 12, 0, 0, 0};  // year, month, weekday, day, h, min, s, ms
  for (std::size_t k = 0; k < 8; ++k) w.put16(info + 4 + 2 * k, date[k]);
  w.put32(info + 28, 1);  // controllers
  w.put32(info + 32, 1);
  dataAddrAt = info + 808;
  w.put32(info + 816, 0);  // device type 0: the mass spectrometer
  runHeaderAt = info + 824;
  for (const char* heading : {"Study", "Client", "Laboratory", "Company", "Phone"}) w.pstr(heading);
  w.pstr("synthetic");
}

// Templates and per-scan events share this layout: the fixed preamble, then reactions, ranges and
// coefficients, each list behind its 32-bit count. One reaction takes 56 bytes (three doubles, two
// words, 24 zeros) and one range 16.
void event(Writer& w, const SynthEvent& e) {
  w.raw(e.preamble.data(), e.preamble.size());
  w.u32(std::uint32_t(e.reactions.size()));
  for (const SynthReaction& r : e.reactions) {
    w.f64(r.precursorMz);
    w.f64(r.width);
    w.f64(r.energy);
    w.u32(r.wordA);
    w.u32(0);
    w.zeros(24);
  }
  w.u32(std::uint32_t(e.ranges.size()));
  for (const auto& r : e.ranges) {
    w.f64(r[0]);
    w.f64(r[1]);
  }
  w.u32(std::uint32_t(e.coefficients.size()));
  for (double c : e.coefficients) w.f64(c);
  w.u32(0);  // tail values
  w.zeros(8);
}

struct Summary {
  float tic = 0.0f;  // the instrument sums in 32-bit floats
  double basePeakIntensity = 0.0, basePeakMz = 0.0;
};

Summary summarize(const SynthScan& s, const SynthEvent& e) {
  Summary sum;
  const auto take = [&](double mz, double in) {
    sum.tic += float(in);
    if (in > sum.basePeakIntensity) sum.basePeakIntensity = in, sum.basePeakMz = mz;
  };
  for (const SynthPeak& p : s.peaks) take(p.mz, p.intensity);
  // Profile points: each range from its low m/z in steps; the last range takes the rest.
  const auto& ranges = e.ranges;
  std::size_t at = 0;
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    // The bounds go through float because tsqPacket stores them as 32-bit values, so the m/z
    // values here start from the same rounded low as in the file.
    const double low = float(ranges[r][0]);
    // Both ends of a range are points, hence the + 1, and the 0.5 rounds the quotient to the
    // nearest whole step. A range from 100 to 101 with step 0.1 gives 10 + 1 = 11 points.
    const std::size_t count = r + 1 < ranges.size()
                                  ? std::size_t((double(float(ranges[r][1])) - low) / s.step + 0.5) + 1
                                  : s.profile.size() - at;
    for (std::size_t j = 0; j < count && at < s.profile.size(); ++j, ++at)
      take(low + double(j) * s.step, s.profile[at]);
  }
  return sum;
}

// Data in front of the range table; returns the table's offset and sets its record count.
std::uint64_t tsqPacket(Writer& w, std::size_t dataAddr, const SynthScan& s, const SynthEvent& e,
                        std::uint32_t& records) {
  const std::uint64_t start = w.pos() - dataAddr;
  for (const SynthPeak& p : s.peaks) {
    w.f32(p.mz);
    w.f32(p.intensity);
  }
  w.zeros(s.peaks.size());  // flag bytes
  for (float v : s.profile) w.f32(v);
  // The index entry will point at this table and not at the peaks in front of it; the first record
  // leads back to the data through its start offset.
  const std::uint64_t table = w.pos() - dataAddr;
  for (std::size_t k = 0; k < e.ranges.size(); ++k) {
    w.u32(0);
    w.f32(float(e.ranges[k][0]));
    w.f32(float(e.ranges[k][1]));
    w.f64(s.step);
    w.u32(k == 0 ? std::uint32_t(start) : 0);
    w.u32(0);
  }
  w.zeros(20);  // closing record
  w.u32(std::uint32_t(8 * s.peaks.size()));
  w.u32(0);
  // For these packets the index entry's size field holds a record count, not bytes: 2 ranges give
  // 3 with the closing record.
  records = std::uint32_t(e.ranges.size() + 1);
  return table;
}

// An FT packet: the 40-byte header, for type 21 the profile block (first
// frequency, step, chunk count, bin count, then each chunk's start, count and
// values), and an 8-byte-peak list.
std::uint64_t ftPacket(Writer& w, std::size_t dataAddr, const SynthScan& s, std::uint32_t& size) {
  const std::uint64_t at = w.pos() - dataAddr;
  std::size_t profileBytes = 0;
  if (s.packetType == kFtProfile) {
    profileBytes = 24;
    for (const SynthChunk& c : s.chunks) profileBytes += 8 + 4 * c.values.size();
  }
  w.u32(1);
  // Both block sizes are in 4-byte words. A profile of one chunk with 5 values has 24 + 8 + 20 =
  // 52 bytes, so 13 is written; the list size below takes one word for the count and two per peak.
  w.u32(std::uint32_t(profileBytes / 4));
  w.u32(std::uint32_t(1 + 2 * s.peaks.size()));
  for (int i = 0; i < 5; ++i) w.u32(0);
  w.f32(s.peaks.empty() ? 0.0f : s.peaks.front().mz);
  w.f32(s.peaks.empty() ? 0.0f : s.peaks.back().mz);
  if (s.packetType == kFtProfile) {
    w.f64(s.first);
    w.f64(s.step);
    w.u32(std::uint32_t(s.chunks.size()));
    w.u32(s.bins);
    for (const SynthChunk& c : s.chunks) {
      w.u32(c.start);
      w.u32(std::uint32_t(c.values.size()));
      w.raw(c.values.data(), 4 * c.values.size());
    }
  }
  w.u32(std::uint32_t(s.peaks.size()));
  for (const SynthPeak& p : s.peaks) {
    w.f32(p.mz);
    w.f32(p.intensity);
  }
  size = std::uint32_t(w.pos() - dataAddr - at);
  return at;
}

void genericHeader(Writer& w, const std::vector<std::pair<std::uint32_t, const char*>>& fields) {
  w.u32(std::uint32_t(fields.size()));
  for (const auto& [type, label] : fields) {
    w.u32(type);
    w.u32(0);
    w.pstr(label);
  }
}

void trailerHeader(Writer& w, const std::vector<SynthField>& fields) {
  // With no fields given, two default ones are declared. trailerRecord makes the same test and
  // writes 1 + 4 bytes for them, so the two functions must stay in step.
  if (fields.empty()) return genericHeader(w, {{3, "FAIMS Voltage On:"}, {10, "FAIMS CV:"}});
  w.u32(std::uint32_t(fields.size()));
  for (const SynthField& f : fields) {
    w.u32(f.type);
    w.u32(f.length);
    w.pstr(f.label);
  }
}

void trailerRecord(Writer& w, const std::vector<SynthField>& fields, const SynthScan& s) {
  if (fields.empty()) {
    w.u8(s.faimsOn ? 1 : 0);
    w.f32(s.faimsCv);
    return;
  }
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const double v = k < s.trailer.size() ? s.trailer[k] : 0.0;
    // Records have no separators, so each field must take exactly the bytes its type and length
    // promise; one wrong width would shift all later fields and scans.
    switch (fields[k].type) {
      case 0:
        break;
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
        w.u8(static_cast<std::uint8_t>(v));
        break;
      case 6:
      case 7:
        w.u16(static_cast<std::uint16_t>(v));
        break;
      case 8:
        // Goes through int32_t because converting a negative double straight to an unsigned type
        // is undefined. -5 is stored as 0xFFFFFFFB.
        w.u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
        break;
      case 9:
        w.u32(static_cast<std::uint32_t>(v));
        break;
      case 10:
        w.f32(static_cast<float>(v));
        break;
      case 11:
        w.f64(v);
        break;
      case 12:
        w.zeros(fields[k].length);
        break;
      default:
        w.zeros(2 * std::size_t(fields[k].length));
        break;
    }
  }
}

}  // namespace

struct SynthRawStream::State {
  struct Entry {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    Summary summary;
    double rt = 0.0;
    std::uint16_t packetType = 0, segment = 0, event = 0;
  };

  SynthFile layout;
  bool perScanEvents = false;
  Sink sink;
  Writer head;
  std::size_t dataAddrAt = 0, runHeaderAt = 0, data = 0;
  std::uint64_t written = 0;  // scan data so far
  std::uint32_t dataSum = 1;  // Adler-32 of the scan data (seeded with 1, as adler32_combine wants)
  Writer packet;
  std::vector<Entry> entries;
  Writer events;
  std::uint32_t eventCount = 0;
  Writer trailer;
  double low = 1e9, high = 0.0;
};

SynthRawStream::SynthRawStream(const SynthFile& layout, bool perScanEvents, Sink sink)
    : state_(std::make_unique<State>()) {
  State& st = *state_;
  st.layout.templates = layout.templates;
  st.layout.decimals = layout.decimals;
  st.layout.trailer = layout.trailer;
  st.perScanEvents = perScanEvents;
  st.sink = std::move(sink);
  fileHeader(st.head);
  seqRowAsInfoAndFileInfo(st.head, st.dataAddrAt, st.runHeaderAt);
  st.data = st.head.pos();
  // Zeros hold the place of the head, whose addresses and checksum are known only at the end. The
  // head keeps this length, since later changes only overwrite bytes in it.
  const std::vector<unsigned char> placeholder(st.data, 0);
  st.sink(placeholder.data(), placeholder.size());
}

SynthRawStream::~SynthRawStream() = default;

void SynthRawStream::addScan(const SynthScan& s, const SynthEvent& e) {
  State& st = *state_;
  State::Entry entry;
  // Starting the buffer at the packet's file position makes w.pos() - dataAddr in the packet
  // writers the offset within the scan data, the form that the index stores.
  st.packet.restart(st.data + st.written);
  if (s.packetType == kTsqCentroid || s.packetType == kTsqProfile) {
    entry.offset = tsqPacket(st.packet, st.data, s, e, entry.size);
  } else {
    entry.offset = ftPacket(st.packet, st.data, s, entry.size);
  }
  const std::vector<unsigned char>& bytes = st.packet.bytes;
  st.sink(bytes.data(), bytes.size());
  st.dataSum = static_cast<std::uint32_t>(adler32(st.dataSum, bytes.data(), static_cast<uInt>(bytes.size())));
  st.written += bytes.size();
  entry.summary = summarize(s, e);
  entry.rt = s.rt;
  entry.packetType = s.packetType;
  entry.segment = s.segment;
  entry.event = s.event;
  st.entries.push_back(entry);
  for (const auto& r : e.ranges) st.low = std::min(st.low, r[0]), st.high = std::max(st.high, r[1]);
  trailerRecord(st.trailer, st.layout.trailer, s);
}

// With perScanEvents set, finish() numbers the events in the order of the scans, from 0, so they
// must be added one per scan and in that same order.
void SynthRawStream::addEvent(const SynthEvent& e) {
  event(state_->events, e);
  ++state_->eventCount;
}

SynthRawStream::Ends SynthRawStream::finish() {
  State& st = *state_;
  Writer w(st.data + st.written);
  const std::size_t rh = w.pos();
  w.zeros(kRunHeaderSize);
  const std::uint32_t n = std::uint32_t(st.entries.size());
  w.put32(rh + 8, n ? 1 : 0);
  w.put32(rh + 12, n);
  w.putF64(rh + 56, st.low);
  w.putF64(rh + 64, st.high);
  w.put32(rh + 7376, st.eventCount);
  w.put32(rh + 7380, n);
  w.put32(rh + 7384, std::uint32_t(std::max<std::size_t>(st.layout.templates.size(), 1)));
  w.put32(rh + 7404, st.layout.decimals);
  w.put64(rh + 7416, st.data);
  w.put64(rh + 7472, rh);

  w.zeros(12);  // InstID
  w.pstr("TSQ");
  w.pstr("Synthetic");
  for (const char* s : {"SN0", "1.0", "", "", "", ""}) w.pstr(s);
  genericHeader(w, {});  // status log: no fields, no records
  w.put64(rh + 7424, w.pos());
  w.put64(rh + 7432, w.pos());
  w.u32(0);  // error log
  w.u32(std::uint32_t(st.layout.templates.size()));
  for (const auto& segment : st.layout.templates) {
    w.u32(std::uint32_t(segment.size()));
    for (const SynthEvent& e : segment) event(w, e);
  }
  trailerHeader(w, st.layout.trailer);
  genericHeader(w, {});  // tune data: no fields, one empty record per segment
  w.put64(rh + 7408, w.pos());
  for (std::size_t i = 0; i < n; ++i) {
    const State::Entry& e = st.entries[i];
    const std::size_t at = w.pos();
    w.zeros(kIndexEntry);
    // Number of the scan's own event, or 0 when the segment and event numbers below pick a
    // template.
    w.put32(at + 4, st.perScanEvents ? std::uint32_t(i) : 0);
    w.put16(at + 8, e.event);
    w.put16(at + 10, e.segment);
    w.put32(at + 12, std::uint32_t(i + 1));
    w.put32(at + 16, e.packetType);
    w.put32(at + 20, e.size);
    const double values[6] = {e.rt,   e.summary.tic, e.summary.basePeakIntensity, e.summary.basePeakMz,
                              st.low, st.high};
    for (std::size_t k = 0; k < 6; ++k) w.putF64(at + 24 + 8 * k, values[k]);
    w.put64(at + 72, e.offset);
  }
  w.put64(rh + 7448, w.pos());
  w.u32(0);  // the event stream's leading word
  w.raw(st.events.bytes.data(), st.events.bytes.size());
  w.put64(rh + 7456, w.pos());
  w.raw(st.trailer.bytes.data(), st.trailer.bytes.size());
  w.zeros(4);

  st.head.put64(st.dataAddrAt, st.data);
  st.head.put64(st.runHeaderAt, rh);
  const std::vector<unsigned char>& head = st.head.bytes;
  std::memset(st.head.bytes.data() + kChecksumOffset, 0, 4);
  // The file's sum starts from 0 instead of zlib's usual 1. Just the first part may use that
  // start: adler32_combine expects the parts it appends to be seeded with 1.
  uLong sum = adler32(0, head.data(), static_cast<uInt>(head.size()));
  sum = adler32_combine(sum, st.dataSum, static_cast<z_off_t>(st.written));
  sum = adler32_combine(sum, adler32(1, w.bytes.data(), static_cast<uInt>(w.bytes.size())),
                        static_cast<z_off_t>(w.bytes.size()));
  st.head.put32(kChecksumOffset, static_cast<std::uint32_t>(sum));
  return {std::move(st.head.bytes), std::move(w.bytes)};
}

// Does over one contiguous buffer what finish() does in three parts, and gives the same sum. The
// buffer must reach past the checksum field, that is, hold at least 152 bytes.
void reseal(std::vector<unsigned char>& b) {
  std::memset(b.data() + kChecksumOffset, 0, 4);
  const auto sum = static_cast<std::uint32_t>(adler32(0, b.data(), static_cast<uInt>(b.size())));
  std::memcpy(b.data() + kChecksumOffset, &sum, 4);
}

SynthEvent synthEvent(std::uint8_t analyzer, int msOrder, std::uint8_t scanType) {
  SynthEvent e;
  e.preamble.fill(0);
  e.preamble[4] = 1;
  e.preamble[6] = static_cast<std::uint8_t>(msOrder);
  e.preamble[7] = scanType;
  e.preamble[11] = 5;
  e.preamble[32] = 2;  // wideband not applicable
  e.preamble[40] = analyzer;
  e.preamble[120] = 2;  // supplemental activation not applicable
  return e;
}

const SynthEvent& eventOf(const SynthFile& f, std::size_t i) {
  // Static, so that the returned reference stays valid after the call. A scan whose segment or
  // event number has no template gets this empty event.
  static const SynthEvent none;
  if (!f.events.empty()) return f.events[i];
  const SynthScan& s = f.scans[i];
  if (s.segment >= f.templates.size() || s.event >= f.templates[s.segment].size()) return none;
  return f.templates[s.segment][s.event];
}

std::vector<unsigned char> buildRaw(const SynthFile& f) {
  std::vector<unsigned char> out;
  SynthRawStream stream(f, !f.events.empty(),
                        [&out](const unsigned char* p, std::size_t n) { out.insert(out.end(), p, p + n); });
  for (std::size_t i = 0; i < f.scans.size(); ++i) stream.addScan(f.scans[i], eventOf(f, i));
  for (const SynthEvent& e : f.events) stream.addEvent(e);
  const SynthRawStream::Ends ends = stream.finish();
  std::copy(ends.head.begin(), ends.head.end(), out.begin());
  out.insert(out.end(), ends.tail.begin(), ends.tail.end());
  return out;
}

// The caller's function receives another one that adds a scan with its event and returns the file
// size so far, head included, so it can go on until a wanted size is reached.
void writeRawFile(
    const std::string& path, const SynthFile& layout,
    const std::function<void(const std::function<std::uint64_t(const SynthScan&, const SynthEvent&)>&)>&
        scans) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + path);
  bool ok = true;
  const auto put = [&](const unsigned char* p, std::size_t n) {
    // A failed write is noted here and thrown at the end, after the file has been closed.
    if (n > 0 && std::fwrite(p, 1, n, file) != n) ok = false;
  };
  // Must come before the stream: the constructor already calls the sink with the placeholder,
  // which counts here.
  std::uint64_t bytes = 0;
  SynthRawStream stream(layout, true, [&](const unsigned char* p, std::size_t n) {
    put(p, n);
    bytes += n;
  });
  scans([&](const SynthScan& s, const SynthEvent& e) {
    stream.addScan(s, e);
    stream.addEvent(e);
    return bytes;
  });
  const SynthRawStream::Ends ends = stream.finish();
  // The tail goes first because the file position is still at the end of the scan data; the seek
  // then returns to the start to overwrite the placeholder.
  put(ends.tail.data(), ends.tail.size());
  if (std::fseek(file, 0, SEEK_SET) != 0) ok = false;
  put(ends.head.data(), ends.head.size());
  if (std::fclose(file) != 0) ok = false;
  if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace quillon::test
