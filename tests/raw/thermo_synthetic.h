#pragma once
// Thermo RAW files (version 66, one mass-spectrometer controller) written byte
// for byte in the layout the reader expects, for the event and packet forms the
// real test files do not hold: event templates picked by the index, index
// ordinals of 0, triple-quadrupole packets, events of new instruments; and FT
// profile runs of any size, streamed to a file scan by scan.
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillon::test {

struct SynthReaction {
  double precursorMz = 0.0;
  double energy = 0.0;
  std::uint32_t wordA = 12;  // (activation code << 1) | flag; 12 is the triple quadrupole's "any"
  double width = 1.0;        // isolation width
};

// One scan event. Preamble bytes: polarity 4, data mode 5, MS order 6, scan type 7,
// dependent 10, ionization 11, analyzer 40.
struct SynthEvent {
  std::array<std::uint8_t, 136> preamble{};
  std::vector<SynthReaction> reactions;
  std::vector<std::array<double, 2>> ranges;
  std::vector<double> coefficients;  // frequency to m/z, for FT profiles (5: c2 + c3/f^2 + c4/f^4)
};

// An event with the given analyzer, MS order (signed) and scan type; positive,
// centroid, NSI, not data dependent.
SynthEvent synthEvent(std::uint8_t analyzer, int msOrder, std::uint8_t scanType);

struct SynthPeak {
  float mz = 0.0f;
  float intensity = 0.0f;
};

// Stored profile bins start..start + values - 1 of an FT profile; the reader puts
// zeros around each chunk.
struct SynthChunk {
  std::uint32_t start = 0;
  std::vector<float> values;
};

struct SynthScan {
  std::uint16_t packetType = 24;   // 24 TSQ centroids, 16 TSQ profile, 20 FT centroids, 21 FT profile
  std::uint16_t segment = 0xFFFF;  // the template picked; 0xFFFF with per-scan events
  std::uint16_t event = 0xFFFF;
  double rt = 0.0;
  std::vector<SynthPeak> peaks;  // types 24 and 20
  std::vector<float> profile;    // type 16: intensities over the ranges, in steps of `step`
  double step = 0.0002;
  // Type 21: the profile's chunks over `bins` frequency bins from `first` in
  // steps of `step`, and its centroids in `peaks`.
  std::vector<SynthChunk> chunks;
  std::uint32_t bins = 0;
  double first = 0.0;
  bool faimsOn = false;
  float faimsCv = 0.0f;
  std::vector<double> trailer;  // one value per field of SynthFile::trailer, when it has fields
};

// A trailer-extra field: value type (3 byte, 8 i32, 10 f32, 11 f64, 13 UTF-16
// text of `length` units, stored empty) and label.
struct SynthField {
  std::uint32_t type = 11;
  std::uint32_t length = 0;
  std::string label;
};

struct SynthFile {
  std::vector<std::vector<SynthEvent>> templates;  // [segment][event]
  std::vector<SynthEvent> events;                  // one per scan, or none: the index picks templates
  std::vector<SynthScan> scans;
  std::uint32_t decimals = 3;
  // Without fields the trailer holds "FAIMS Voltage On:" and "FAIMS CV:" from the scans' FAIMS values.
  std::vector<SynthField> trailer;
};

// Writes a file scan by scan through `sink`, keeping only the index, events and
// trailer records in memory; `finish` returns what follows the scan data and the
// file's first bytes, which the caller writes in front of the data (the sink has
// already had a stretch of their size: placeholder zeros).
class SynthRawStream {
 public:
  using Sink = std::function<void(const unsigned char*, std::size_t)>;
  // `layout` gives templates, decimals and trailer fields (its scans and events are
  // not used); `perScanEvents` says whether scans carry their own events.
  SynthRawStream(const SynthFile& layout, bool perScanEvents, Sink sink);
  ~SynthRawStream();
  SynthRawStream(const SynthRawStream&) = delete;
  SynthRawStream& operator=(const SynthRawStream&) = delete;

  // One scan's packet; `event` is the scan's event (its ranges give the index's summary).
  void addScan(const SynthScan& scan, const SynthEvent& event);
  // One stored per-scan event (written in the order added).
  void addEvent(const SynthEvent& event);

  struct Ends {
    std::vector<unsigned char> head;  // the bytes in front of the data, checksum included
    std::vector<unsigned char> tail;  // the bytes after the data
  };
  Ends finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A file of any size written to `path` by `scans(add)`, which calls `add(scan,
// event)` for each scan in order (events stored per scan); `add` gives back the
// bytes written so far. Throws on an I/O error.
void writeRawFile(
    const std::string& path, const SynthFile& layout,
    const std::function<void(const std::function<std::uint64_t(const SynthScan&, const SynthEvent&)>&)>&
        scans);

// Stores the format's checksum (Adler-32 seeded with 0 over the file with the
// checksum field zeroed) in the file header.
void reseal(std::vector<unsigned char>& bytes);

// The file's bytes, checksum included.
std::vector<unsigned char> buildRaw(const SynthFile& file);

// The scan's event: its own, or the template its index entry picks (an empty
// event when that template does not exist).
const SynthEvent& eventOf(const SynthFile& file, std::size_t scanIndex);

}  // namespace quillon::test
