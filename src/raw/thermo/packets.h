#pragma once
// Scan data packets: ion-trap and FT profiles and centroid lists.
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

// True for the packet types this reader decodes (18, 19, 20, 21).
bool isDecodablePacket(std::uint32_t type);
// True when the packet holds a sampled profile rather than centroids.
bool isProfilePacket(std::uint32_t type);
// A name for error messages ("triple-quadrupole centroid", ...).
const char* packetTypeName(std::uint32_t type);

struct PacketPeaks {
  PeakArray peaks;                  // m/z ascending
  std::vector<std::uint8_t> flags;  // centroid packets: descriptor flag byte per peak (0 when none stored)
};

// Decodes the packet that fills the cursor's whole stream. Profile packets give
// their profile points (FT profiles with the zero padding around the stored chunks),
// centroid packets every stored peak. `coefficients` are the scan event's
// frequency-to-m/z conversion coefficients (FT profiles need 4, 5 or 7).
void decodePacket(Cursor& cur, std::uint32_t type, const std::vector<double>& coefficients, PacketPeaks& out);

}  // namespace quillon::thermo
