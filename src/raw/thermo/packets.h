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
  PeakArray profile;                // profile packets: the profile points, m/z ascending
  PeakArray centroids;              // the stored centroid list (FT profiles carry one too), m/z ascending
  std::vector<std::uint8_t> flags;  // descriptor flag byte per centroid (0 when none stored)
  bool isProfile = false;
  // What the reader returns as the scan's peaks.
  const PeakArray& peaks() const { return isProfile ? profile : centroids; }
};

// Decodes the packet that fills the cursor's whole stream: the profile points
// (FT profiles with the zero padding around the stored chunks) and every stored
// centroid. `coefficients` are the scan event's frequency-to-m/z conversion
// coefficients (FT profiles need 4, 5 or 7).
void decodePacket(Cursor& cur, std::uint32_t type, const std::vector<double>& coefficients, PacketPeaks& out);

}  // namespace quillon::thermo
