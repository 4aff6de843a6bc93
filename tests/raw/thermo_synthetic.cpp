/*
 * Turns a SynthFile description into the bytes of a RAW file held in memory. Sections are appended
 * in file order to one buffer, and addresses of sections that come later are left as zeros and
 * patched in once those sections have been placed. Scan packets go in before the index that points
 * at them, so their offsets and sizes are kept aside until then. eventOf supplies a scan's mass
 * ranges to the packet writer, the index summary and the run header alike, which keeps the three
 * consistent. The checksum covers the finished bytes and therefore comes last.
 */
#include "thermo_synthetic.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quillon::test {
namespace {

// Byte positions and sizes of the layout. The checksum field at 148 lies inside the 1356-byte
// header that fileHeader writes.
constexpr std::size_t kChecksumOffset = 0x94;
constexpr std::size_t kInfoPreamble = 1856;
constexpr std::size_t kRunHeaderSize = 7576;
constexpr std::size_t kIndexEntry = 88;
constexpr std::uint16_t kTsqCentroid = 24;
constexpr std::uint16_t kTsqProfile = 16;

// Append-only buffer with a few overwriting calls. Numbers are copied in the host's byte order, so
// the host has to match the file's.
class Writer {
 public:
  std::vector<unsigned char> bytes;

  std::size_t pos() const { return bytes.size(); }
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
  // A 32-bit character count, then two bytes per character: "TSQ" takes 4 + 6 = 10 bytes. The cast
  // to unsigned char keeps characters above 127 from being sign-extended.
  void pstr(std::string_view s) {
    u32(std::uint32_t(s.size()));
    for (char c : s) u16(static_cast<unsigned char>(c));
  }
  // The put calls overwrite and do not grow the buffer, so the whole field has to have been
  // appended already.
  void put32(std::size_t at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  void put64(std::size_t at, std::uint64_t v) { std::memcpy(bytes.data() + at, &v, 8); }
  void put16(std::size_t at, std::uint16_t v) { std::memcpy(bytes.data() + at, &v, 2); }
};

// Needs an empty writer, because the padding and the put offsets count from the start of the file.
// The 20 bytes written first are filled up to 1356.
void fileHeader(Writer& w) {
  w.u16(0xA101);
  for (char c : std::string_view("Finnigan")) w.u16(static_cast<unsigned char>(c));
  w.u16(0);
  w.zeros(1356 - w.pos());
  w.put32(32, 0x80000);
  w.put32(36, 66);
  w.put64(40, 131327712000000000ULL);  // audit time 2017-03-29 12:00 UTC
}

// Hands back the positions of two address slots. Neither target exists yet, so buildRaw fills the
// slots after placing the packets and the run header.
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
  // Eight 16-bit fields from info + 4: the year lands at info + 4, the month at info + 6, the
  // milliseconds at info + 18.
  for (std::size_t k = 0; k < 8; ++k) w.put16(info + 4 + 2 * k, date[k]);
  w.put32(info + 28, 1);  // controllers
  w.put32(info + 32, 1);
  dataAddrAt = info + 808;
  w.put32(info + 816, 0);  // device type 0: the mass spectrometer
  runHeaderAt = info + 824;
  for (const char* heading : {"Study", "Client", "Laboratory", "Company", "Phone"}) w.pstr(heading);
  w.pstr("synthetic");
}

// Used for templates and per-scan events alike. A reaction takes 56 bytes and a range 16, so an
// event with one reaction and two ranges takes 136 + 4 + 56 + 4 + 32 + 16 = 248 bytes.
void event(Writer& w, const SynthEvent& e) {
  w.raw(e.preamble.data(), e.preamble.size());
  w.u32(std::uint32_t(e.reactions.size()));
  for (const SynthReaction& r : e.reactions) {
    w.f64(r.precursorMz);
    w.f64(1.0);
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
  w.u32(0);  // coefficients
  w.u32(0);  // tail values
  w.zeros(8);
}

struct Summary {
  float tic = 0.0f;  // the instrument sums in 32-bit floats
  double basePeakIntensity = 0.0, basePeakMz = 0.0;
};

// Computes the index values from the same points the packet stores. The order of addition matters,
// since float sums depend on it.
Summary summarize(const SynthFile& f, std::size_t i) {
  const SynthScan& s = f.scans[i];
  Summary sum;
  const auto take = [&](double mz, double in) {
    sum.tic += float(in);
    // The strict comparison keeps the first of equally high points as base peak; a scan without
    // points leaves all values at 0.
    if (in > sum.basePeakIntensity) sum.basePeakIntensity = in, sum.basePeakMz = mz;
  };
  for (const SynthPeak& p : s.peaks) take(p.mz, p.intensity);
  // Profile points: each range from its low m/z in steps; the last range takes the rest.
  const auto& ranges = eventOf(f, i).ranges;
  std::size_t at = 0;
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    // Narrowed to float because the range table stores its bounds that way; m/z computed from the
    // unrounded bound could differ from what a reader gets.
    const double low = float(ranges[r][0]);
    // Adding 0.5 rounds the step count, and the final 1 includes both ends: 181.5 to 182.5 in
    // steps of 0.125 gives 8 + 1 = 9 points. Of 16 points the last range then takes 7.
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
  // Offsets are relative to the start of the data section, not of the file.
  const std::uint64_t start = w.pos() - dataAddr;
  for (const SynthPeak& p : s.peaks) {
    w.f32(p.mz);
    w.f32(p.intensity);
  }
  w.zeros(s.peaks.size());  // flag bytes
  for (float v : s.profile) w.f32(v);
  const std::uint64_t table = w.pos() - dataAddr;
  for (std::size_t k = 0; k < e.ranges.size(); ++k) {
    w.u32(0);
    w.f32(float(e.ranges[k][0]));
    w.f32(float(e.ranges[k][1]));
    w.f64(s.step);
    // The first range record carries the offset of the peak data.
    w.u32(k == 0 ? std::uint32_t(start) : 0);
    w.u32(0);
  }
  w.zeros(20);  // closing record
  // The byte length of the centroid list, 0 for a profile scan. With it the closing record has 28
  // bytes, like the range records.
  w.u32(std::uint32_t(8 * s.peaks.size()));
  w.u32(0);
  records = std::uint32_t(e.ranges.size() + 1);
  return table;
}

// An FT centroid packet: the 40-byte header and an 8-byte-peak list.
std::uint64_t ftCentroidPacket(Writer& w, std::size_t dataAddr, const SynthScan& s, std::uint32_t& size) {
  const std::uint64_t at = w.pos() - dataAddr;
  w.u32(1);
  w.u32(0);
  // Length of the peak list in 32-bit words: one for the count and two per peak. Two peaks give 5
  // words, and the packet is 40 + 20 = 60 bytes long.
  w.u32(std::uint32_t(1 + 2 * s.peaks.size()));
  for (int i = 0; i < 5; ++i) w.u32(0);
  // First and last peak serve as the m/z limits, so peaks have to come in ascending m/z. The test
  // for an empty list is needed because front and back are undefined there.
  w.f32(s.peaks.empty() ? 0.0f : s.peaks.front().mz);
  w.f32(s.peaks.empty() ? 0.0f : s.peaks.back().mz);
  w.u32(std::uint32_t(s.peaks.size()));
  for (const SynthPeak& p : s.peaks) {
    w.f32(p.mz);
    w.f32(p.intensity);
  }
  size = std::uint32_t(w.pos() - dataAddr - at);
  return at;
}

// An empty field list leaves just the zero count.
void genericHeader(Writer& w, const std::vector<std::pair<std::uint32_t, const char*>>& fields) {
  w.u32(std::uint32_t(fields.size()));
  for (const auto& [type, label] : fields) {
    w.u32(type);
    w.u32(0);
    w.pstr(label);
  }
}

}  // namespace

// The field is cleared first so that an old checksum does not enter the new sum, which also makes
// a second call give the same result. The buffer has to reach at least byte 152.
void reseal(std::vector<unsigned char>& b) {
  std::memset(b.data() + kChecksumOffset, 0, 4);
  const auto sum = static_cast<std::uint32_t>(adler32(0, b.data(), static_cast<uInt>(b.size())));
  std::memcpy(b.data() + kChecksumOffset, &sum, 4);
}

SynthEvent synthEvent(std::uint8_t analyzer, int msOrder, std::uint8_t scanType) {
  SynthEvent e;
  e.preamble.fill(0);
  e.preamble[4] = 1;
  // Negative orders wrap when stored in a byte: -1 becomes 255 and -2 becomes 254.
  e.preamble[6] = static_cast<std::uint8_t>(msOrder);
  e.preamble[7] = scanType;
  e.preamble[11] = 5;
  e.preamble[32] = 2;  // wideband not applicable
  e.preamble[40] = analyzer;
  e.preamble[120] = 2;  // supplemental activation not applicable
  return e;
}

// The result refers into f or to the static empty event, so f has to outlive it. Per-scan events
// are indexed by scan without a check and must number at least as many as the scans.
const SynthEvent& eventOf(const SynthFile& f, std::size_t i) {
  static const SynthEvent none;
  if (!f.events.empty()) return f.events[i];
  const SynthScan& s = f.scans[i];
  if (s.segment >= f.templates.size() || s.event >= f.templates[s.segment].size()) return none;
  return f.templates[s.segment][s.event];
}

std::vector<unsigned char> buildRaw(const SynthFile& f) {
  Writer w;
  fileHeader(w);
  std::size_t dataAddrAt = 0, runHeaderAt = 0;
  seqRowAsInfoAndFileInfo(w, dataAddrAt, runHeaderAt);
  const std::size_t data = w.pos();
  struct Placed {
    std::uint64_t offset;
    std::uint32_t size;
  };
  std::vector<Placed> placed;
  for (std::size_t i = 0; i < f.scans.size(); ++i) {
    const SynthScan& s = f.scans[i];
    Placed p{};
    if (s.packetType == kTsqCentroid || s.packetType == kTsqProfile) {
      // For these packet types the offset is that of the range table and the size is a record
      // count; the other branch gives the packet's start and its size in bytes.
      p.offset = tsqPacket(w, data, s, eventOf(f, i), p.size);
    } else {
      p.offset = ftCentroidPacket(w, data, s, p.size);
    }
    placed.push_back(p);
  }
  const std::size_t rh = w.pos();
  w.zeros(kRunHeaderSize);
  const std::uint32_t n = std::uint32_t(f.scans.size());
  w.put32(rh + 8, n ? 1 : 0);
  w.put32(rh + 12, n);
  // Limits over the ranges of all scans, reused in each index entry. Without ranges they stay at
  // 1e9 and 0.
  double low = 1e9, high = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (const auto& r : eventOf(f, i).ranges) low = std::min(low, r[0]), high = std::max(high, r[1]);
  std::memcpy(w.bytes.data() + rh + 56, &low, 8);
  std::memcpy(w.bytes.data() + rh + 64, &high, 8);
  // A count of 0 here goes with events taken from templates.
  w.put32(rh + 7376, std::uint32_t(f.events.size()));
  w.put32(rh + 7380, n);
  w.put32(rh + 7384, std::uint32_t(std::max<std::size_t>(f.templates.size(), 1)));
  w.put32(rh + 7404, f.decimals);
  w.put64(rh + 7416, data);
  w.put64(rh + 7472, rh);
  // Both targets are placed now, so the slots left open in the file information can be filled.
  w.put64(dataAddrAt, data);
  w.put64(runHeaderAt, rh);

  w.zeros(12);  // InstID
  w.pstr("TSQ");
  w.pstr("Synthetic");
  for (const char* s : {"SN0", "1.0", "", "", "", ""}) w.pstr(s);
  genericHeader(w, {});  // status log: no fields, no records
  // Two addresses share one position, because the status log between them has no records.
  w.put64(rh + 7424, w.pos());
  w.put64(rh + 7432, w.pos());
  w.u32(0);  // error log
  w.u32(std::uint32_t(f.templates.size()));
  for (const auto& segment : f.templates) {
    w.u32(std::uint32_t(segment.size()));
    for (const SynthEvent& e : segment) event(w, e);
  }
  // Declares the layout of the trailer records written near the end, one byte and then one float
  // per scan; the order of fields has to stay the same in both places.
  genericHeader(w, {{3, "FAIMS Voltage On:"}, {10, "FAIMS CV:"}});
  genericHeader(w, {});  // tune data: no fields, one empty record per segment
  w.put64(rh + 7408, w.pos());
  for (std::size_t i = 0; i < n; ++i) {
    const SynthScan& s = f.scans[i];
    const Summary sum = summarize(f, i);
    const std::size_t at = w.pos();
    w.zeros(kIndexEntry);
    const bool templates = f.events.empty();
    // Per-scan events are numbered from 0, while the scan number below counts from 1.
    w.put32(at + 4, templates ? 0 : std::uint32_t(i));
    w.put16(at + 8, s.event);
    w.put16(at + 10, s.segment);
    w.put32(at + 12, std::uint32_t(i + 1));
    w.put32(at + 16, s.packetType);
    w.put32(at + 20, placed[i].size);
    // Six doubles fill bytes 24 to 71 of the entry, right up to the packet offset at 72.
    const double values[6] = {s.rt, sum.tic, sum.basePeakIntensity, sum.basePeakMz, low, high};
    std::memcpy(w.bytes.data() + at + 24, values, sizeof values);
    w.put64(at + 72, placed[i].offset);
  }
  w.put64(rh + 7448, w.pos());
  w.u32(0);  // the event stream's leading word
  for (const SynthEvent& e : f.events) event(w, e);
  w.put64(rh + 7456, w.pos());
  for (const SynthScan& s : f.scans) {
    w.u8(s.faimsOn ? 1 : 0);
    w.f32(s.faimsCv);
  }
  w.zeros(4);
  // Has to stay the last change to the bytes, since any later patch would leave the checksum
  // stale.
  reseal(w.bytes);
  return w.bytes;
}

}  // namespace quillon::test
