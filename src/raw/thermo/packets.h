#pragma once
// Scan data packets: ion-trap and FT profiles and centroid lists.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "raw/raw_file_reader.h"
#include "raw/thermo/raw_source.h"

namespace quillon::thermo {

enum PacketType : std::uint32_t {
  kTsqProfile = 16,
  kIonTrapCentroid = 18,
  kIonTrapProfile = 19,
  kFtCentroid = 20,
  kFtProfile = 21,
  kTsqCentroid = 24,
};

// True for the packet types this reader decodes (16, 18, 19, 20, 21, 24).
bool isDecodablePacket(std::uint32_t type);
// True for the triple-quadrupole types 16 and 24, stored as data followed by a range table.
bool isTsqPacket(std::uint32_t type);
// True when the packet holds a sampled profile rather than centroids.
bool isProfilePacket(std::uint32_t type);
// A name for error messages ("triple-quadrupole centroid", ...).
const char* packetTypeName(std::uint32_t type);

struct PacketPeaks {
  PeakArray profile;                // profile packets: the profile points, m/z ascending
  PeakArray centroids;              // the stored centroid list (FT profiles carry one too), m/z ascending
  std::vector<std::uint8_t> flags;  // descriptor flag byte per centroid (0 when none stored)
  bool isProfile = false;
  // What the reader returns as the scan's peaks.
  const PeakArray& peaks() const { return isProfile ? profile : centroids; }
};

// Decodes a packet of types 18 to 21 that fills the cursor's whole stream: the profile points
// (FT profiles with the zero padding around the stored chunks) and every stored
// centroid. `coefficients` are the scan event's frequency-to-m/z conversion
// coefficients (FT profiles need 4, 5 or 7).
void decodePacket(Cursor& cur, std::uint32_t type, const std::vector<double>& coefficients, PacketPeaks& out);

// Triple-quadrupole packets: the scan's data lie in front of a table of 28-byte
// records (u32, f32 low, f32 high, f64 step, u32 data offset, u32) that the index
// entry points at; the index "size" field counts the records: one per mass range
// and a closing one.
constexpr std::uint64_t kTsqRecordSize = 28;

struct TsqRange {
  double low = 0.0;
  double high = 0.0;
  double step = 0.0;
};

// Reads the record table that fills the cursor's stream into `ranges` (the
// closing record left out); returns the data offset of the first record, where
// the scan's data begin (relative to the data address).
std::uint64_t readTsqRanges(Cursor& cur, std::vector<TsqRange>& ranges);

// Decodes the data block that fills the cursor's stream. Type 24: n centroids of
// (f32 m/z, f32 intensity), then n flag bytes. Type 16: f32 intensities sampled
// from each range's low m/z in steps of its step; a single range takes every
// point, several take round((high - low) / step) + 1 each, the last the rest.
void decodeTsqData(Cursor& cur, std::uint32_t type, const std::vector<TsqRange>& ranges, PacketPeaks& out);

}  // namespace quillon::thermo
