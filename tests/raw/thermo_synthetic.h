#pragma once
// Small Thermo RAW files (version 66, one mass-spectrometer controller) written
// byte for byte in the layout the reader expects, for the event and packet forms
// the real test files do not hold: event templates picked by the index, index
// ordinals of 0, triple-quadrupole packets and events of new instruments.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::test {

struct SynthReaction {
  double precursorMz = 0.0;
  double energy = 0.0;
  std::uint32_t wordA = 12;  // (activation code << 1) | flag; 12 is the triple quadrupole's "any"
};

// One scan event. Preamble bytes: polarity 4, data mode 5, MS order 6, scan type 7,
// dependent 10, ionization 11, analyzer 40.
struct SynthEvent {
  std::array<std::uint8_t, 136> preamble{};
  std::vector<SynthReaction> reactions;
  std::vector<std::array<double, 2>> ranges;
};

// An event with the given analyzer, MS order (signed) and scan type; positive,
// centroid, NSI, not data dependent.
SynthEvent synthEvent(std::uint8_t analyzer, int msOrder, std::uint8_t scanType);

struct SynthPeak {
  float mz = 0.0f;
  float intensity = 0.0f;
};

struct SynthScan {
  std::uint16_t packetType = 24;   // 24 TSQ centroids, 16 TSQ profile, 20 FT centroids
  std::uint16_t segment = 0xFFFF;  // the template picked; 0xFFFF with per-scan events
  std::uint16_t event = 0xFFFF;
  double rt = 0.0;
  std::vector<SynthPeak> peaks;  // types 24 and 20
  std::vector<float> profile;    // type 16: intensities over the ranges, in steps of `step`
  double step = 0.0002;
  bool faimsOn = false;
  float faimsCv = 0.0f;
};

struct SynthFile {
  std::vector<std::vector<SynthEvent>> templates;  // [segment][event]
  std::vector<SynthEvent> events;                  // one per scan, or none: the index picks templates
  std::vector<SynthScan> scans;
  std::uint32_t decimals = 3;
};

// Stores the format's checksum (Adler-32 seeded with 0 over the file with the
// checksum field zeroed) in the file header.
void reseal(std::vector<unsigned char>& bytes);

// The file's bytes, checksum included.
std::vector<unsigned char> buildRaw(const SynthFile& file);

// The scan's event: its own, or the template its index entry picks (an empty
// event when that template does not exist).
const SynthEvent& eventOf(const SynthFile& file, std::size_t scanIndex);

}  // namespace quillon::test
